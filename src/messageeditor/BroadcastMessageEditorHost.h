// BroadcastMessageEditorHost: the owner side of the editor windows that compose broadcasts. Send
// asks for the delivery time and servers, then one creation thread stores the message as a
// template and hands the broadcast to the scheduler while the GUI thread keeps serving windows.
// Preview shows each recipient's personalised message in the job preview, from which a test goes
// to one member. The main frame holds one host for all its broadcast windows.
#pragma once

#include "deliverydaemon/ComposerRecipients.h"
#include "deliverydaemon/ScheduledBroadcast.h"
#include "messageeditor/MessageEditorWindow.h"
#include "messageeditor/TestSending.h"

#include <boost/signals2/connection.hpp>

#include <QPointer>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace DataLayer {
class CMailingList;
class CMailingLists;
} // namespace DataLayer
namespace DeliveryDaemon {
class ITemplateStore;
}

struct BroadcastDelivery {
    StringList accountIds;
    boost::posix_time::ptime time;
};

class BroadcastMessageEditorHost : public CMessageEditorWindow::Host {
public:
    // What the host leaves to the program: the windows, the dialog and the engine's services.
    struct Services {
        // Destroys a closed or finished editor window.
        std::function<void(CMessageEditorWindow&)> closeWindow;
        // The delivery options dialog for the first target list; nothing when cancelled.
        std::function<std::optional<BroadcastDelivery>(const DataLayer::CMailingList& firstList,
                                                       QWidget* window)>
            askDeliveryOptions;
        // The bare address the list's mail returns to; empty without one.
        std::function<std::string(const DataLayer::CMailingList& list)> returnPathOf;
        // Creates the broadcast's job and its scheduler row; called on the creation thread.
        std::function<void(const DeliveryDaemon::ScheduledBroadcast& broadcast)> schedule;
        // The messenger of the preview and of its tests, and the send-only run after a test.
        TestSendingServices testSending;
    };

    // The stores are not owned and outlive the host.
    BroadcastMessageEditorHost(Services services, DataLayer::CMailingLists& lists,
                               DeliveryDaemon::ITemplateStore& templates, QWidget* parent);

    void OnCommit(CMimeMessageComposer& composer, CMessageEditorWindow& window) override;
    // During a creation the close waits until the creation has ended: the window may be the one
    // whose Send is still running.
    void OnClose(CMessageEditorWindow& window) override;
    std::shared_ptr<CDataFieldsEnumerator> GetDataFields() override;
    // The job preview of the broadcast's recipients, with a test from it. The preview job and
    // its template live only in the messenger's transaction, which is dropped afterwards.
    void OnTestMailing(CMimeMessageComposer& composer, CMessageEditorWindow& window) override;
    bool CanTestMailing() override { return true; }

    // A creation is running (its thread started and not yet joined).
    bool IsCreating() const { return busy_; }

private:
    bool CreateMailing(const CMessage& message,
                       const CMimeMessageComposer::RecipientMailingLists& recipient,
                       CMessageEditorWindow& window);
    // Runs the creation thread and waits for it while the GUI thread serves its windows; the
    // error text of the thread, empty on success.
    std::string ScheduleInBackground(const CMessage& message,
                                     const DeliveryDaemon::BroadcastTarget& target,
                                     const std::string& returnPath,
                                     const BroadcastDelivery& delivery);

    // A test from the preview to the typed address, a member of the first existing target list.
    void SendTestFromPreview(CMimeMessageComposer& composer, QWidget* previewDialog);
    bool SendTestToFirstList(const CMimeMessageComposer::RecipientMailingLists& recipient,
                             const CMessage& message, TestRecipientPrompt& prompt);
    bool IsMemberOfFirstList(const CMimeMessageComposer::RecipientMailingLists& recipient,
                             const std::string& address);
    std::string GetReturnPathAddress(const CMimeMessageComposer::RecipientMailingLists& recipient);

    Services services_;
    DataLayer::CMailingLists& lists_;
    DeliveryDaemon::ITemplateStore& templates_;
    QWidget* parent_;
    void ClosePendingWindows();

    std::atomic<bool> busy_{false};
    std::vector<QPointer<CMessageEditorWindow>> pendingCloses_;
    // To the send-test notification of the last preview.
    boost::signals2::scoped_connection previewTestConnection_;
};
