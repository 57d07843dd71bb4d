/*
 * Asks for a test address and sends test messages to it, for broadcasts and follow-ups.
 * TestRecipientPrompt carries the state of one command: Ask must succeed first, as it stores the
 * address and starts the progress bar; then each message is confirmed, sent and counted by
 * Advance; Finish starts the sending and ends the bar. SendFollowUpTests runs that whole sequence,
 * while SendBroadcastTest handles a single message and leaves Ask and Finish to its caller.
 */
#include "messageeditor/TestSending.h"

#include "applydaemon/PushedVariables.h"
#include "controls/AddressEdit.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "datalayer/CMailingList.h"
#include "datalayer/MergeVariableArchive.h"
#include "deliverydaemon/Messenger.h"
#include "engine/DataFieldValues.h"
#include "engine/LinkTrackingVariables.h"
#include "memberdaemon/MemberRecord.h"
#include "utility/address/EmailAddress.h"
#include "utility/runtime/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/format.hpp>

// The dialog's template id, which names its help topic.
constexpr int kTestRecipientDialogId = 384;

namespace {

const char* const kNoSuchTestAddress = "No such address.";

// The pattern must hold exactly one placeholder, because boost::format throws when the number of
// arguments does not match.
std::string FormatTestPromptText(const char* pattern, const std::string& value)
{
    return (boost::format(pattern) % value).str();
}

std::string NotOnTheListText(const DataLayer::CMailingList& list)
{
    return FormatTestPromptText("The email address is not on the list: %s.", list.GetName());
}

} // namespace

// Builds a check for the address dialog that owns its test and its reason text. What the test
// itself captures by reference must outlive the check.
TestAddressCheck RefuseNonMembers(std::function<bool(const std::string& address)> isMember,
                                  std::string reason)
{
    return [isMember = std::move(isMember), reason = std::move(reason)](
               const std::string& address, QWidget* dialog) {
        if (isMember(address))
            return true;
        ShowNoSuchTestAddress(dialog, reason);
        return false;
    };
}

void ShowNoSuchTestAddress(QWidget* parent, const std::string& reason)
{
    ShowMessageWithContent(parent, kNoSuchTestAddress, reason, MB_ICONERROR);
}

CTestRecipientDialog::CTestRecipientDialog(QWidget* parent) : QDialog(parent)
{
    SetDialogHelp(this, kTestRecipientDialogId);
    setWindowTitle("Send Preview");
    setObjectName("testRecipientDialog");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        "Type the email address of the subscriber you want to send the preview message(s) to. ",
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* label = new QLabel("&Email address:", this);
    layout->addWidget(label);
    address_ = new CAddressEdit(this);
    address_->setObjectName(addressName);
    address_->Init();
    ShowStoredText(*address_, {});
    label->setBuddy(address_);
    layout->addWidget(address_);
    // Tests always leave at once: the box says so and cannot be changed.
    sendImmediately_ = new QCheckBox("Send &immediately", this);
    sendImmediately_->setObjectName(sendImmediatelyName);
    sendImmediately_->setChecked(true);
    sendImmediately_->setEnabled(false);
    layout->addWidget(sendImmediately_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* send = buttons->addButton("&Send", QDialogButtonBox::AcceptRole);
    send->setObjectName(sendName);
    send->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName(cancelName);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::string CTestRecipientDialog::GetAddressText() const
{
    return EditedText(*address_);
}

bool CTestRecipientDialog::GetSendImmediately() const
{
    return sendImmediately_->isChecked();
}

// The check gets the bare address taken from the typed text. If it refuses, the dialog stays open
// for another try, and the address is not remembered; without a check each address is accepted.
void CTestRecipientDialog::accept()
{
    if (check_ && !check_(EmailAddress(GetAddressText()).GetAddress(), this))
        return;
    address_->Remember();
    QDialog::accept();
}

TestRecipientPrompt::TestRecipientPrompt(QWidget* parent, TestSendingServices services)
    : services_(std::move(services)), parent_(parent)
{
}

// Ends the bar when Finish was not reached, for example because sending threw an exception. It
// does not start the sending.
TestRecipientPrompt::~TestRecipientPrompt()
{
    if (progress_.IsActive())
        progress_.End();
}

// Returns false on Cancel, before the bar is started or the address stored. The total is the
// number of Advance calls expected, one per message.
bool TestRecipientPrompt::Ask(int total, TestAddressCheck check)
{
    CTestRecipientDialog dialog(parent_);
    dialog.SetAddressCheck(std::move(check));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Extracted the same way as in the dialog's accept, so the address used later is the one that
    // was checked.
    address_ = EmailAddress(dialog.GetAddressText()).GetAddress();
    sendNow_ = dialog.GetSendImmediately();
    progress_.Begin("Adding messages to outgoing mail queue...", parent_, total, WaitBarEveryStep);
    // A new command has to ask about an inactive subscriber again.
    inactiveConfirmed_ = false;
    return true;
}

void TestRecipientPrompt::Finish()
{
    // The sending starts while the bar is still up. runSendOnly may be left unset, and then the
    // messages are only queued here.
    if (sendNow_ && services_.runSendOnly)
        services_.runSendOnly();
    if (progress_.IsActive())
        progress_.End();
}

int TestRecipientPrompt::ShowMessage(const std::string& mainInstruction, const std::string& content,
                                     unsigned flags)
{
    // While the wait window is open it becomes the parent, so the box belongs to the window in
    // front.
    QWidget* progressWindow = GetWaitProgressWindow();
    return ShowMessageWithContent(progressWindow ? progressWindow : parent_, mainInstruction,
                                  content, flags);
}

bool TestRecipientPrompt::IsListMember(const DataLayer::CMailingList& list)
{
    return list.GetMembers().ContainsEmail(address_);
}

// For a non-member, ConfirmMember is called with null just to show the error. A member whose
// record cannot be loaded gives false with no message.
bool TestRecipientPrompt::ConfirmListRecipient(const DataLayer::CMailingList& list)
{
    if (!IsListMember(list)) {
        ConfirmMember(list, nullptr);
        return false;
    }
    const std::unique_ptr<MemberDaemon::MemberRecord> member =
        list.GetMembers().LoadByEmail(address_);
    return member && ConfirmMember(list, member.get());
}

// Takes the member from the caller's lookup and not from the list, so a null result is what marks
// the address as unknown.
bool TestRecipientPrompt::ConfirmFollowUpRecipient(const DataLayer::CMailingList& list,
                                                   const TestMemberLookup& lookup)
{
    const std::shared_ptr<MemberDaemon::MemberRecord> member = lookup(address_);
    return ConfirmMember(list, member.get());
}

// No member: "No such address."; an inactive one: the question, asked once per command.
bool TestRecipientPrompt::ConfirmMember(const DataLayer::CMailingList& list,
                                        const MemberDaemon::MemberRecord* member)
{
    if (!member) {
        ShowMessage(kNoSuchTestAddress, NotOnTheListText(list), MB_ICONERROR);
        return false;
    }
    // After one Yes, the remaining messages of the command go out without the question. A No is
    // not stored, so the next message asks again.
    if (member->IsActive() || inactiveConfirmed_)
        return true;
    const int answer = ShowMessage(
        "Send to inactive subscriber?",
        FormatTestPromptText(
            "This subscriber: %s is not active; unless this is one of email addresses you "
            "own, this may mean that the subscription is still unconfirmed (double "
            "opt-in).",
            member->GetEmail()),
        MB_ICONQUESTION | MB_YESNO);
    if (answer != IDYES)
        return false;
    inactiveConfirmed_ = true;
    return true;
}

// Sends one message through a messenger of its own and commits it at once, so a refusal for a
// later message does not undo it.
void TestRecipientPrompt::SendBroadcastTest(const DataLayer::CMailingList& list,
                                            const CMessage& message)
{
    if (ConfirmListRecipient(list)) {
        const std::unique_ptr<DeliveryDaemon::Messenger> messenger = services_.createMessenger();
        messenger->SendMemberTestMessage(message, address_, services_.listAddressOf(list), list);
        messenger->Commit();
    }
    // A refused message counts as well, so the bar still reaches its total.
    Advance();
}

void TestRecipientPrompt::Advance()
{
    if (progress_.IsActive())
        progress_.Step(1, true);
}

void SendFollowUpTest(TestRecipientPrompt& prompt, const DataLayer::CMailingList& list,
                      const CMessage& message, const TestMemberLookup& lookup)
{
    if (prompt.ConfirmFollowUpRecipient(list, lookup)) {
        TestSendingServices& services = prompt.Services();
        const std::unique_ptr<DeliveryDaemon::Messenger> messenger = services.createMessenger();
        // Constructed before the variables are cleared and kept until the end of this block, so it
        // spans the whole build and send.
        const ApplyDaemon::PushedVariables saved;
        // Starts from an empty set so that nothing left from earlier work gets into this message.
        // The list, link tracking and member values must all be set before SaveVariables collects
        // them for the call below.
        ClearVariables();
        SetListVariables(list);
        SetLinkTrackingVariables();
        // Looked up again: the question above let the GUI run, and the sheet may have changed.
        if (const std::shared_ptr<MemberDaemon::MemberRecord> member =
                lookup(prompt.GetAddress())) {
            SetSubscriptionVariables(*member);
            messenger->SendTestMessage(
                message, prompt.GetAddress(), member->GetFullName(),
                StringList(list.GetOutgoingAccountIds(), StringList::kUserSeparators),
                services.listAddressOf(list), SaveVariables(), list.GetGuid());
            messenger->Commit();
        }
    }
    prompt.Advance();
}

// Sends the messages in order to one address, with one dialog for all of them. With three messages
// the bar has three steps, and cancelling the dialog sends none.
void SendFollowUpTests(QWidget* owner, TestSendingServices services,
                       const DataLayer::CMailingList& list, const std::vector<CMessage>& messages,
                       const TestMemberLookup& lookup)
{
    TestRecipientPrompt prompt(owner, std::move(services));
    const TestAddressCheck isMember = RefuseNonMembers(
        [&lookup](const std::string& address) { return lookup(address) != nullptr; },
        NotOnTheListText(list));
    if (!prompt.Ask(static_cast<int>(messages.size()), isMember))
        return;
    for (const CMessage& message : messages)
        SendFollowUpTest(prompt, list, message, lookup);
    prompt.Finish();
}
