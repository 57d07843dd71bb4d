/*
 * Plugs the download and removal stages into the mail cycle as two callbacks.
 */
#include "receivedaemon/IncomingMailStages.h"

#include "receivedaemon/DownloadStage.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/RemoveStage.h"

#include "engine/EngineRegistry.h"

void AddIncomingMailStages(MailCycleWork& work)
{
    // Lists and manager are looked up when the stage runs, not here, so the callback holds no
    // reference to either between cycles.
    work.downloadNewMail = [](EngineRegistry& registry) {
        return DownloadNewMail(registry.GetMailingLists(), GetIncomingMailManager(registry));
    };
    work.removeProcessedMessages = [](EngineRegistry& registry) {
        return RemoveProcessedMessages(registry.GetMailingLists(),
                                       GetIncomingMailManager(registry));
    };
}
