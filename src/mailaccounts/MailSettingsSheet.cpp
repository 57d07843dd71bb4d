/*
 * Opens the modal Mail Settings sheet over the stores the engine registry supplies. It builds the
 * two presenters from those stores and turns a standard exception that reaches it into an error
 * box.
 */
#include "mailaccounts/MailSettingsSheet.h"

#include "editors/SendDaemonEditor.h"
#include "engine/EngineRegistry.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManagerStore.h"
#include "mailaccounts/MailAccountsDialog.h"
#include "receivedaemon/IncomingMailManager.h"
#include "utility/runtime/MessageBox.h"

void ShowMailSettingsSheet(bool startOnOutgoingPage, QWidget* owner)
{
    try {
        EngineRegistry& registry = EngineRegistry::Instance();
        ReceiveDaemonEditor incoming(GetIncomingMailManager(registry).GetAccountMapper());
        JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(registry);
        OutgoingMailSettingsEditor outgoing(GetRegistrySendDaemon(registry),
                                            jobs.GetDeliveryThrottle());
        // Declared after the presenters, the sheet is destroyed first, so its pages can still
        // detach from them.
        CMailAccountsDialog sheet(incoming, outgoing, jobs, registry.GetMailingLists(), owner,
                                  startOnOutgoingPage ? 1 : 0);
        sheet.exec();
    } catch (const std::exception& error) {
        ShowMessage(owner, error.what(), MB_ICONERROR);
    }
}
