/*
 * Sends a test message through an account editor without blocking the window. The OK action checks
 * both addresses, then starts a worker thread and waits in a nested event loop until the worker
 * posts its end. Parameters and outcome share one struct on the waiting function's stack, which
 * works because the thread is joined before the outcome is read. A running flag guards that wait,
 * since the nested loop still delivers key presses and close requests.
 */
#include "mailaccounts/OutgoingAccountTestDialog.h"

#include "controls/AddressEdit.h"
#include "controls/DialogHelp.h"
#include "controls/HTMLayoutCtrl.h"
#include "controls/PlainText.h"
#include "controls/Separator.h"
#include "editors/SendDaemonAccountEditor.h"
#include "utility/address/AddressTexts.h"
#include "utility/html/HtmlEscape.h"
#include "utility/text/TrimText.h"

#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <thread>
#include <tuple>

// The dialog's template id, which names its help topic.
constexpr int kOutgoingAccountTestDialogId = 403;

namespace {

// What the worker reads and writes; the GUI thread reads the outcome after the worker has ended.
struct TestParameters {
    // A reference, not a copy: the worker reads the account's live values, so the editor must
    // exist until the worker has been joined.
    const SendDaemonAccountEditor& editor;
    std::string sender;
    std::string recipient;
    bool succeeded = false;
    std::string error;
};

// Turns every exception into text, because one that escaped a thread's function would end the
// program. The success flag is set only after Test has returned, so it stays false on each failing
// path.
void RunTestOn(TestParameters& parameters)
{
    try {
        parameters.editor.Test(parameters.sender, parameters.recipient);
        parameters.succeeded = true;
    } catch (const std::exception& error) {
        parameters.error = error.what();
    } catch (...) {
        parameters.error = "Unknown error";
    }
}

// The refusal of one address field, or "" when its text is acceptable.
std::string AddressRefusal(const std::string& text, const std::string& field)
{
    // Trimming serves only this check, so a field of nothing but spaces gets the request for an
    // address and not the complaint about a wrong one. The address check below sees the text as
    // typed.
    if (TrimWhiteSpace(text).empty())
        return "Type an email address into the \"" + field + "\" text box.";
    if (!IsValidEmailAddressList(text))
        return "\"" + text + "\" is not a valid email address. Type an email address into the \"" +
               field + "\" text box.";
    return {};
}

} // namespace

COutgoingMailAccountTestDialog::COutgoingMailAccountTestDialog(
    const SendDaemonAccountEditor& editor, QWidget* parent)
    : CDialogExt(parent), editor_(editor), from_(new CAddressEdit(this)),
      to_(new CAddressEdit(this)), log_(new CLogCtrl(this)), test_(new QPushButton("T&est", this)),
      close_(new QPushButton("Close", this))
{
    setWindowTitle("Outgoing Mail Server - Test");
    setObjectName("outgoingAccountTestDialog");
    from_->setObjectName("from");
    to_->setObjectName("to");
    from_->Init();
    to_->Init();
    ShowStoredText(*from_, {});
    ShowStoredText(*to_, {});
    log_->setObjectName("log");
    test_->setObjectName("test");
    close_->setObjectName("close");
    SetControlId(kFromId, from_);
    SetControlId(kToId, to_);
    // Makes Test the dialog's OK button, so pressing it leads to accept; Close goes to reject.
    SetOkButton(test_);
    connect(close_, &QPushButton::clicked, this, &COutgoingMailAccountTestDialog::reject);

    auto* explanation = new QLabel(
        "When you click the \"Test\" button, the program will send a short test message using the "
        "email addresses below. Make sure to use email addresses you own.",
        this);
    explanation->setWordWrap(true);
    auto* addresses = new QFormLayout;
    addresses->addRow("&From:", from_);
    addresses->addRow("&To:", to_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(test_);
    buttons->addWidget(close_);
    buttons->addWidget(MakeHelpButton(this, kOutgoingAccountTestDialogId));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(new CStaticSeparator("Sender && recipient", this));
    layout->addLayout(addresses);
    layout->addWidget(new CStaticSeparator("Status", this));
    // The stretch of 1 gives the log the height gained when the window grows.
    layout->addWidget(log_, 1);
    layout->addLayout(buttons);
    resize(480, 380);
}

// Stops at the first refused field, From before To. The message is assigned anew on each pass, so
// it ends empty when both are acceptable. With a good From and a blank To, the first pass leaves
// it empty and the second reports id 1030.
void COutgoingMailAccountTestDialog::Validate(int& id, std::string& message)
{
    for (const auto& [fieldId, edit, field] :
         {std::tuple{kFromId, from_, "From"}, std::tuple{kToId, to_, "To"}}) {
        message = AddressRefusal(EditedText(*edit), field);
        if (!message.empty()) {
            id = fieldId;
            return;
        }
    }
}

// Does not call the base class, which would close the dialog. The flag turns away a second request
// that arrives through the nested event loop.
void COutgoingMailAccountTestDialog::accept()
{
    if (running_)
        return;
    // Both are remembered before the send, so they are kept even when the test fails.
    from_->Remember();
    to_->Remember();
    RunTest(EditedText(*from_), EditedText(*to_));
}

// Escape and the window's close button also end up here in Qt, so disabling the Close button alone
// would not hold the dialog open during a test.
void COutgoingMailAccountTestDialog::reject()
{
    if (!running_)
        CDialogExt::reject();
}

void COutgoingMailAccountTestDialog::RunTest(const std::string& sender,
                                             const std::string& recipient)
{
    running_ = true;
    test_->setEnabled(false);
    close_->setEnabled(false);
    TestParameters parameters{editor_, sender, recipient, false, {}};
    // The addresses are placed inside markup, so they are escaped to keep characters such as "<"
    // as plain text.
    log_->AddInfo("Sending test message from <strong>" + EscapeHtml(sender) + "</strong> to <strong>" +
                  EscapeHtml(recipient) + "</strong>...");
    {
        // The loop is declared before the thread, so the thread is destroyed, and thereby joined,
        // first. In the other order the worker could post to a loop that is already gone.
        QEventLoop waiting;
        std::jthread worker([&parameters, &waiting] {
            RunTestOn(parameters);
            // Only a posted event crosses back: the GUI thread leaves its loop and reads the result.
            QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
        });
        // A worker that finishes before this line is no problem: its posted quit waits in the
        // queue until the loop runs.
        waiting.exec();
    }
    // The join at the end of the block above makes the worker's writes visible here, so no lock is
    // needed.
    if (parameters.succeeded) {
        log_->AddSuccess("Success!");
        log_->AddInfo("Check the mailbox for the test message. It should be there within a few "
                      "minutes.");
    } else {
        log_->AddErrorText(parameters.error);
    }
    test_->setEnabled(true);
    close_->setEnabled(true);
    running_ = false;
}
