/*
 * Downloads an account's new mail on a worker thread, lists the messages and turns the chosen one
 * into sample text. CheckForNewMail starts the worker, whose result comes back through queue_ to
 * DownloadEnded, while a 200 ms timer refreshes the list. On OK, Validate loads the selected
 * message into rawMessage_, from which GetSampleMessageText builds its text. Rejecting, closing
 * and destroying the dialog go through FinishDownload, because the worker holds a pointer to the
 * dialog. The destructor then puts the mail cycles back as the constructor found them.
 */
#include "lists/DownloadSampleMessageDlg.h"

#include "controls/DeferredCallTimer.h"
#include "controls/DialogHelp.h"
#include "engine/RunFlags.h"
#include "mime/Message.h"
#include "mime/MimeHeader.h"
#include "receivedaemon/DownloadStage.h"
#include "receivedaemon/IncomingMailManager.h"
#include "utility/html/HtmlEscape.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/signals2/connection.hpp>

namespace {

constexpr int kListId = 148;

std::string ReducedHeader(const CMessage& message)
{
    CMimeHeader header;
    if (!header.Parse(message.GetHeaderText()))
        return {};
    std::string text;
    // The lines follow this order, whatever the order in the message. A missing field gets no
    // line, and a repeated one gets a single line.
    for (const char* name : {"From", "To", "Reply-To", "Subject", "CC", "Date", "X-Mailer"})
        if (header.Count(name) > 0)
            text += std::string(name) + ": " + header.GetValue(name) + "\n";
    return text;
}

// The header text without the empty line that ends it.
std::string WholeHeader(const CMessage& message)
{
    std::string text = message.GetHeaderText();
    // One line end stays: "Subject: Hi\n\n" becomes "Subject: Hi\n", and SampleMessageText adds
    // the "\n" that makes the empty line, just as it does after ReducedHeader.
    while (text.ends_with("\n\n"))
        text.pop_back();
    return text;
}

} // namespace

std::string SampleMessageText(const std::string& rawMessage, bool reducedHeader)
{
    CMessage message;
    try {
        message.Parse(rawMessage);
    } catch (const CZqkException&) {
        // A message that cannot be parsed gives just the separating empty line, with neither
        // header nor text.
        return "\n";
    }
    return (reducedHeader ? ReducedHeader(message) : WholeHeader(message)) + "\n" +
           message.GetPlainText();
}

CDownloadSampleMessageDlg::CDownloadSampleMessageDlg(std::int64_t accountId,
                                                     IncomingMailManager& manager,
                                                     const SampleMessageListFactory& createList,
                                                     QWidget* parent)
    : CDialogExt(parent), accountId_(accountId), manager_(manager),
      cyclesWereEnabled_(AreCyclesEnabled())
{
    // Thrown before EnableCycles(false): a constructor that throws gets no destructor call, so
    // nothing would restore the cycles.
    if (accountId_ == -1)
        ThrowZqkException(noAccountText);
    setWindowTitle("Download Sample Message");
    setObjectName("downloadSampleMessage");
    list_ = createList(manager_, this);
    list_->Widget()->setObjectName("messages");
    SetControlId(kListId, list_->Widget());
    // The label is rich text, so the address is escaped; a "<" or "&" in it would otherwise be
    // read as markup.
    auto* intro = new QLabel(
        QString::fromStdString("Submit the web form you want to integrate or send a sample "
                               "email message. Make sure the message goes to <b>" +
                               EscapeHtml(manager_.GetAccountAddress(accountId_)) + "</b>."),
        this);
    intro->setObjectName("intro");
    intro->setTextFormat(Qt::RichText);
    intro->setWordWrap(true);
    checkMail_ = new QPushButton("&Check for New Mail", this);
    checkMail_->setObjectName("checkMail");
    // Push buttons in a Qt dialog are auto-default; without this, Enter could start a download
    // instead of confirming.
    checkMail_->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("ok");
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    cancel_->setObjectName("cancel");
    SetOkButton(ok_);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addButton(MakeHelpButton(this, kDownloadSampleMessageDialogId),
                       QDialogButtonBox::HelpRole);
    connect(checkMail_, &QPushButton::clicked, this, [this] { CheckForNewMail(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(new QLabel("Use the \"Check for New Mail\" button to refresh the list "
                                 "below.\n\nNote: It may take several minutes for the message to "
                                 "reach its destination.",
                                 this));
    layout->addWidget(checkMail_);
    layout->addWidget(new QLabel("Choose the sample message and click \"OK\".", this));
    layout->addWidget(list_->Widget(), 1);
    layout->addWidget(buttons);

    list_->SetShowActions(false);
    list_->SetAccountFilter([id = accountId_](std::int64_t account) { return account == id; });
    list_->Populate();
    // cyclesWereEnabled_ was read in the initializer list, before this call, so cycles that were
    // already off stay off after the dialog.
    EnableCycles(false);
    timer_ = new DeferredCallTimer(queue_, this);
    // Refilling at each tick lets messages appear while the worker is still downloading.
    timer_->StartPeriodic(200, [this] { list_->Populate(); });
}

CDownloadSampleMessageDlg::~CDownloadSampleMessageDlg()
{
    // The worker must have ended before the cycles are restored and before queue_, which it posts
    // to, is destroyed.
    FinishDownload();
    EnableCycles(cyclesWereEnabled_);
}

void CDownloadSampleMessageDlg::SetButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {checkMail_, ok_, cancel_})
        button->setEnabled(enabled);
}

// The worker touches nothing of the dialog: it posts its result, which the timer runs here.
void CDownloadSampleMessageDlg::CheckForNewMail()
{
    // With the buttons off, no second download can replace worker_ and no message can be
    // confirmed. Cancel is off too, but closing the window still reaches FinishDownload.
    SetButtonsEnabled(false);
    // Each download gets a fresh flag, so an earlier cancel does not carry over. The worker holds
    // its own shared pointer to it.
    cancelDownload_ = std::make_shared<std::atomic<bool>>(false);
    worker_ = std::make_unique<WaitableThread>(
        [this, cancel = cancelDownload_, &manager = manager_, id = accountId_] {
            // Stays empty when DownloadAccountMail returns without throwing, which DownloadEnded
            // takes as success.
            std::string error;
            try {
                // The connection ends with the try block, so the manager stops asking this flag
                // once the download returns or throws.
                boost::signals2::scoped_connection cancelling =
                    manager.CancelQuery.connect([cancel] { return cancel->load(); });
                DownloadAccountMail(manager, id);
            } catch (const std::exception& failure) {
                error = failure.what();
            } catch (...) {
                error = InternalErrorText();
            }
            queue_.Post([this, error] { DownloadEnded(error); });
        });
}

void CDownloadSampleMessageDlg::DownloadEnded(const std::string& error)
{
    // From here on IsDownloading is false. If FinishDownload has already taken the worker, this
    // does nothing.
    worker_.reset();
    if (error.empty())
        list_->SetEmptyText(nothingNewText);
    else
        ShowValidationError(kListId, error, true);
    SetButtonsEnabled(true);
}

void CDownloadSampleMessageDlg::FinishDownload()
{
    // Moved out first: processEvents below can run DownloadEnded, whose reset would otherwise
    // destroy the thread still being waited for. A nested call finds worker_ empty and returns.
    std::unique_ptr<WaitableThread> worker = std::move(worker_);
    if (!worker)
        return;
    cancelDownload_->store(true);
    worker->Wait([] { QCoreApplication::processEvents(); }, std::chrono::milliseconds(50));
    // Done here as well, since the wait can end before the timer has run DownloadEnded.
    SetButtonsEnabled(true);
}

void CDownloadSampleMessageDlg::reject()
{
    FinishDownload();
    CDialogExt::reject();
}

void CDownloadSampleMessageDlg::closeEvent(QCloseEvent* event)
{
    FinishDownload();
    CDialogExt::closeEvent(event);
}

std::string CDownloadSampleMessageDlg::LoadSelectedMessage() const
{
    const std::string uid = list_->GetSelectedMessageUid();
    std::unique_ptr<ReceiveDaemon::Account> account =
        manager_.GetAccountMapper().FindAccount(accountId_);
    // The account or the message may be gone since the list was filled; the empty result tells
    // Validate so.
    if (!account)
        return {};
    std::unique_ptr<ReceiveDaemon::Message> message = account->FindMessageByUid(uid);
    return message ? message->GetMime() : std::string();
}

void CDownloadSampleMessageDlg::Validate(int& id, std::string& message)
{
    if (list_->GetSelectedMessageUid().empty()) {
        id = kListId;
        message = selectMessageText;
        return;
    }
    rawMessage_ = LoadSelectedMessage();
    if (rawMessage_.empty()) {
        id = kListId;
        message = InternalErrorText();
    }
}

std::string CDownloadSampleMessageDlg::GetSampleMessageText(bool reducedHeader) const
{
    return SampleMessageText(rawMessage_, reducedHeader);
}
