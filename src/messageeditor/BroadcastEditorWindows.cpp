/*
 * Connects the broadcast editor windows to the engine by filling the host's callbacks with the
 * delivery options dialog, the return path lookup, the scheduler and test sending. One host is
 * built for the first window and shared by the later ones. Follow-up tests use the same test
 * services but do not need the host, and stored messages are edited in a modal dialog without it.
 */
#include "messageeditor/BroadcastEditorWindows.h"

#include "applydaemon/MailingListAddress.h"
#include "datalayer/CMailingList.h"
#include "deliverydaemon/BroadcastScheduler.h"
#include "deliverydaemon/Messenger.h"
#include "editors/ListOutgoingMailSettingsEditor.h"
#include "editors/MessageDeliveryOptionsEditor.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManagerStore.h"
#include "messageeditor/BroadcastMessageEditorHost.h"
#include "messageeditor/EditMessageDialog.h"
#include "messageeditor/MessageDeliveryOptionsDialog.h"
#include "messageeditor/TestSending.h"
#include "receivedaemon/IncomingMailManager.h"

namespace {

// The dialog's two presenters report into this holder; it is read after OK.
class DeliveryChoice : public ListOutgoingMailSettingsEditor::CommitTarget,
                       public MessageDeliveryOptionsEditor::Model {
public:
    void Commit(const StringList& ids) override { ids_ = ids; }
    void SetDeliveryTime(const boost::posix_time::ptime& time) override { time_ = time; }

    // Without a reported time, the result holds a default ptime, which is not_a_date_time.
    BroadcastDelivery Get() const { return {ids_, time_}; }

private:
    StringList ids_;
    boost::posix_time::ptime time_;
};

// Runs the delivery options dialog modally and returns what its two editors reported, or nothing
// when it was cancelled. The holder is declared before both editors because they keep reporting
// into it, and so it is destroyed after them.
std::optional<BroadcastDelivery> AskDeliveryOptions(const DataLayer::CMailingList& firstList,
                                                    QWidget* window,
                                                    std::shared_ptr<IMailAccountSheets> mailAccounts)
{
    CMessageDeliveryOptionsDialog dialog(window, std::move(mailAccounts));
    DeliveryChoice choice;
    MessageDeliveryOptionsEditor timeEditor(dialog, choice);
    // The first list's own outgoing accounts are what the server editor starts from.
    const StringList listIds(firstList.GetOutgoingAccountIds(), StringList::kUserSeparators);
    EngineRegistry& registry = EngineRegistry::Instance();
    ListOutgoingMailSettingsEditor serverEditor(
        false, listIds, choice, GetRegistrySendDaemon(registry),
        JobDaemon::GetJobManager(registry).GetDeliveryThrottle());
    dialog.SetServerEditor(&serverEditor);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The editor goes before the dialog, which must not reach it on its way out.
    dialog.SetServerEditor(nullptr);
    // After a cancel, anything the editors have already reported is dropped along with the holder.
    if (!accepted)
        return std::nullopt;
    return choice.Get();
}

std::string ReturnPathOf(const DataLayer::CMailingList& list)
{
    return ApplyDaemon::GetMailingListAddress(GetIncomingMailManager(), list).GetAddress();
}

} // namespace

TestSendingServices MakeEngineTestSendingServices(EngineRegistry& registry)
{
    // Each call of the first function makes a new messenger and looks up the stores at that
    // moment. The registry is captured by reference, so it must outlive the returned services.
    return {
        [&registry] {
            return std::make_unique<DeliveryDaemon::Messenger>(
                registry.GetBlockedAddresses(),
                registry.GetStore<DeliveryDaemon::IJobStore>(EngineStoreSlot::JobStore),
                registry.GetTemplateRepository());
        },
        &ReturnPathOf,
        [] { GetEngine().RunNow(true); },
    };
}

void SendEngineFollowUpTests(QWidget* owner, const DataLayer::CMailingList& list,
                             const std::vector<CMessage>& messages,
                             const ApplicationServices::FollowUpTestMemberLookup& lookup)
{
    SendFollowUpTests(owner, MakeEngineTestSendingServices(EngineRegistry::Instance()), list,
                      messages, lookup);
}

CBroadcastEditorWindows::CBroadcastEditorWindows(std::shared_ptr<IMailAccountSheets> mailAccounts)
    : mailAccounts_(std::move(mailAccounts))
{
}

// Defined here because the header only declares the host class, and destroying the unique_ptr
// needs the complete type.
CBroadcastEditorWindows::~CBroadcastEditorWindows() = default;

// Built at the first window, when the engine's stores are open.
BroadcastMessageEditorHost& CBroadcastEditorWindows::Host(QWidget* owner)
{
    // Only the first caller's owner reaches the host, as the parent of its message boxes and
    // progress; later owners are ignored.
    if (!host_) {
        EngineRegistry& registry = EngineRegistry::Instance();
        // The mail accounts are captured as a shared pointer, so the callback keeps them alive by
        // itself. The schedule callback runs on the host's creation thread, not on the GUI thread.
        BroadcastMessageEditorHost::Services services{
            // The application keeps its windows by guarded pointers, so deleting is enough.
            [](CMessageEditorWindow& window) { window.deleteLater(); },
            [mailAccounts = mailAccounts_](const DataLayer::CMailingList& firstList,
                                           QWidget* window) {
                return AskDeliveryOptions(firstList, window, mailAccounts);
            },
            &ReturnPathOf,
            [](const DeliveryDaemon::ScheduledBroadcast& broadcast) {
                DeliveryDaemon::GetBroadcastScheduler().Schedule(broadcast);
            },
            MakeEngineTestSendingServices(registry),
        };
        host_ = std::make_unique<BroadcastMessageEditorHost>(
            std::move(services), registry.GetMailingLists(), registry.GetTemplateRepository(),
            owner);
    }
    return *host_;
}

QWidget* CBroadcastEditorWindows::CreateBroadcastEditorWindow(QWidget* owner)
{
    // The window gets a plain pointer to the host, which host_ owns, so this object must outlive
    // the windows it creates.
    return new CMessageEditorWindow(0, &Host(owner), nullptr);
}

bool CBroadcastEditorWindows::EditMessage(DataLayer::CMessageInMem& message, QWidget* owner)
{
    // Returns only after the dialog has ended; true means that it was accepted.
    CEditMessageDialog dialog(message, owner);
    return dialog.Run() == QDialog::Accepted;
}
