// Test sending: before a message goes to a whole list, the user sends it once to one subscriber
// address of their choice, personalised as that subscriber would receive it. One prompt serves
// one command: it asks for the address, shows the progress while the tests are queued, checks
// each time that the address is a member of the list (asking once before an inactive member
// gets mail) and, at the end, starts a send-only engine run so the tests leave at once.
#pragma once

#include "utility/process/WaitProgress.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAddressEdit;
class CMessage;
class QCheckBox;
namespace DataLayer {
class CMailingList;
}
namespace DeliveryDaemon {
class Messenger;
}
namespace MemberDaemon {
class MemberRecord;
}

// What test sending uses of the engine.
struct TestSendingServices {
    // A messenger over the engine's blocked-address, job and template stores.
    std::function<std::unique_ptr<DeliveryDaemon::Messenger>()> createMessenger;
    // The bare address the list sends from; empty without one.
    std::function<std::string(const DataLayer::CMailingList& list)> listAddressOf;
    // Asks every engine thread for a send-only run.
    std::function<void()> runSendOnly;
};

// The list's member with the address, including the members a list sheet holds unsaved; null
// when there is none.
using TestMemberLookup =
    std::function<std::shared_ptr<MemberDaemon::MemberRecord>(const std::string& email)>;

// Whether the typed address (bare) may get the tests; a refusal says why over `dialog`, which
// then stays open with the address as typed.
using TestAddressCheck = std::function<bool(const std::string& address, QWidget* dialog)>;

// The check of every "Send Preview": an address that `isMember` does not find is refused with
// "No such address." and `reason`, so that the user corrects it rather than types it again.
TestAddressCheck RefuseNonMembers(std::function<bool(const std::string& address)> isMember,
                                  std::string reason);
// The "No such address." box with the reason, over `parent`.
void ShowNoSuchTestAddress(QWidget* parent, const std::string& reason);

// "Send Preview": the address of the subscriber that gets the tests.
class CTestRecipientDialog : public QDialog {
public:
    static constexpr const char* addressName = "address";
    static constexpr const char* sendImmediatelyName = "sendImmediately";
    static constexpr const char* sendName = "send";
    static constexpr const char* cancelName = "cancel";

    explicit CTestRecipientDialog(QWidget* parent);

    std::string GetAddressText() const;
    bool GetSendImmediately() const;
    void SetAddressCheck(TestAddressCheck check) { check_ = std::move(check); }

    void accept() override;

private:
    TestAddressCheck check_;
    CAddressEdit* address_;
    QCheckBox* sendImmediately_;
};

class TestRecipientPrompt {
public:
    TestRecipientPrompt(QWidget* parent, TestSendingServices services);
    // Ends the progress step when it is still active.
    ~TestRecipientPrompt();
    TestRecipientPrompt(const TestRecipientPrompt&) = delete;
    TestRecipientPrompt& operator=(const TestRecipientPrompt&) = delete;

    // Runs the dialog; on OK begins the progress with `total` steps (0: indeterminate). False
    // on Cancel, and nothing else changes. With a check, Send takes only an address it accepts.
    bool Ask(int total, TestAddressCheck check = {});
    // A send-only engine run when "Send immediately" was ticked; ends the progress step.
    void Finish();

    // The message box, owned by the wait window while it is shown.
    int ShowMessage(const std::string& mainInstruction, const std::string& content, unsigned flags);
    bool IsListMember(const DataLayer::CMailingList& list);
    // The address is a member of the list's stored members, and the user agreed when that
    // member is inactive.
    bool ConfirmListRecipient(const DataLayer::CMailingList& list);
    // The same for the member the lookup finds.
    bool ConfirmFollowUpRecipient(const DataLayer::CMailingList& list,
                                  const TestMemberLookup& lookup);
    // The broadcast's message to the member, with the list's settings and variables.
    void SendBroadcastTest(const DataLayer::CMailingList& list, const CMessage& message);

    // The bare typed address.
    const std::string& GetAddress() const { return address_; }
    TestSendingServices& Services() { return services_; }
    // One step of the progress, with the GUI's events run.
    void Advance();

private:
    bool ConfirmMember(const DataLayer::CMailingList& list,
                       const MemberDaemon::MemberRecord* member);

    TestSendingServices services_;
    std::string address_;
    bool sendNow_ = false;
    QWidget* parent_;
    CWaitProgress progress_;
    bool inactiveConfirmed_ = false;
};

// A follow-up's message to the member the lookup finds, in that member's variables with the
// list's and the tracked links' ones; the calling thread's variables are as before afterwards.
void SendFollowUpTest(TestRecipientPrompt& prompt, const DataLayer::CMailingList& list,
                      const CMessage& message, const TestMemberLookup& lookup);

// "Send Preview" of a list's follow-ups: one address asked over the owner (an address the lookup
// does not find is refused while the dialog stays open), each message tested in order for the
// list, then the send-only run.
void SendFollowUpTests(QWidget* owner, TestSendingServices services,
                       const DataLayer::CMailingList& list, const std::vector<CMessage>& messages,
                       const TestMemberLookup& lookup);
