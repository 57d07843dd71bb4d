/*
 * Takes the broadcast editor windows' Send, Test and Close requests and carries them out through
 * the supplied services. Send passes from OnCommit to CreateMailing, which asks for the delivery
 * options and then lets a worker thread store and schedule the broadcast while a nested event loop
 * keeps the GUI alive. Because other windows can call back in during that time, busy_ refuses a
 * second creation and makes closes wait in pendingCloses_. A test builds a preview job, from which
 * a single message can go to a member of the first target list.
 */
#include "messageeditor/BroadcastMessageEditorHost.h"

#include "controls/OptionalMessage.h"
#include "datalayer/CMailingList.h"
#include "deliverydaemon/JobPreviewPresenter.h"
#include "deliverydaemon/Messenger.h"
#include "engine/DataFieldEnumerators.h"
#include "engine/MessengerTemplateStore.h"
#include "messageeditor/JobPreviewDialog.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <thread>

using Composer = CMimeMessageComposer;

namespace {

const char* const kNotOnTheLists = "The list(s) do not contain this email address.";

// A CZqkException carries its text in GetMessage; for other exceptions what() is used.
std::string TextOf(const std::exception& error)
{
    const auto* zqk = dynamic_cast<const CZqkException*>(&error);
    return zqk ? zqk->GetMessage() : error.what();
}

} // namespace

BroadcastMessageEditorHost::BroadcastMessageEditorHost(Services services,
                                                       DataLayer::CMailingLists& lists,
                                                       DeliveryDaemon::ITemplateStore& templates,
                                                       QWidget* parent)
    : services_(std::move(services)), lists_(lists), templates_(templates), parent_(parent)
{
}

void BroadcastMessageEditorHost::OnCommit(Composer& composer, CMessageEditorWindow& window)
{
    // The message is taken before any dialog or event loop runs, so the creation does not go back
    // to the composer for it.
    const CMessage message = composer.GetMessage();
    const std::unique_ptr<Composer::Recipient> recipient = composer.ParseRecipient();
    // The cast also gives null for a null recipient, so an unparsed recipient and one that is not
    // a mailing list both end here.
    const auto* lists = dynamic_cast<const Composer::RecipientMailingLists*>(recipient.get());
    if (!lists || lists->GetTarget().GetListGuids().empty())
        return;
    // A Send from another window can arrive inside the running creation's event loop. That nested
    // call finds busy_ set, is refused, and must leave the waiting closes to the outer call.
    const bool outermost = !busy_;
    bool created = false;
    try {
        created = CreateMailing(message, *lists, window);
    } catch (const std::exception& error) {
        ShowMessageWithContent(parent_, "An error occurred.", TextOf(error), MB_ICONERROR);
    }
    // By now CreateMailing has cleared busy_, so OnClose closes the window directly. A close that
    // this window requested during the creation is erased first, or it would be closed twice.
    if (created) {
        std::erase(pendingCloses_, QPointer<CMessageEditorWindow>(&window));
        OnClose(window);
    }
    // Runs after a failed or cancelled creation too, since other windows may have been closed
    // meanwhile.
    if (outermost)
        ClosePendingWindows();
}

void BroadcastMessageEditorHost::OnClose(CMessageEditorWindow& window)
{
    // busy_ covers the options dialog as well as the thread, so a close during either one waits.
    if (busy_)
        pendingCloses_.emplace_back(&window);
    else
        services_.closeWindow(window);
}

void BroadcastMessageEditorHost::ClosePendingWindows()
{
    // The queue is swapped out first, so that a close arriving during the loop cannot change the
    // vector being walked. A window destroyed in the meantime has a null QPointer and is skipped.
    std::vector<QPointer<CMessageEditorWindow>> pending;
    pending.swap(pendingCloses_);
    for (const QPointer<CMessageEditorWindow>& window : pending) {
        if (window)
            services_.closeWindow(*window);
    }
}

std::shared_ptr<CDataFieldsEnumerator> BroadcastMessageEditorHost::GetDataFields()
{
    // Gathers the fields of all lists, not just those the message is addressed to.
    std::vector<DataLayer::CMailingList> lists;
    for (int i = 0; i < lists_.GetCount(); ++i)
        lists.push_back(lists_.GetAt(i));
    return MakeMsgToMemberDataFields(lists);
}

void BroadcastMessageEditorHost::OnTestMailing(Composer& composer, CMessageEditorWindow& window)
{
    const std::unique_ptr<Composer::Recipient> recipient = composer.ParseRecipient();
    const auto* lists = dynamic_cast<const Composer::RecipientMailingLists*>(recipient.get());
    if (!lists)
        return;
    CWaitProgress progress;
    progress.Begin("Generating preview", &window, 0, WaitBarEveryStep);
    // Declared before the job so that it is destroyed after it, as the job lives in the
    // messenger's transaction.
    const std::unique_ptr<DeliveryDaemon::Messenger> messenger =
        services_.testSending.createMessenger();
    // The bar moves now and then; a step per member would cost more than the work itself.
    int calls = 0;
    // The bar steps on calls 50, 100, 150 and so on. The result is always true, so the preview is
    // never stopped from here.
    const DeliveryDaemon::Messenger::ContinueCallback keepGoing = [&] {
        if (++calls % 50 == 0)
            progress.Step(1, true);
        return true;
    };
    const std::unique_ptr<DeliveryDaemon::IJob> job = messenger->CreatePreviewJob(
        composer.GetMessage(), lists->GetTarget(), lists_, GetReturnPathAddress(*lists),
        keepGoing);
    if (!job)
        ThrowZqkException(InternalErrorText(), 0);
    CJobPreviewDialog dialog(&window);
    DeliveryDaemon::JobPreviewModelImpl model(*job);
    DeliveryDaemon::JobPreviewPresenter presenter(dialog, model);
    // The wait ends before the preview runs, so that the user can work in the dialog.
    progress.End();
    previewTestConnection_ = presenter.sendPreview.connect(
        [this, &composer, &dialog] { SendTestFromPreview(composer, &dialog); });
    presenter.Run();
    // The slot refers to the dialog on this stack frame, so it must not stay connected after the
    // preview.
    previewTestConnection_.disconnect();
}

void BroadcastMessageEditorHost::SendTestFromPreview(Composer& composer, QWidget* previewDialog)
{
    const std::unique_ptr<Composer::Recipient> recipient = composer.ParseRecipient();
    const auto* lists = dynamic_cast<const Composer::RecipientMailingLists*>(recipient.get());
    if (!lists)
        return;
    // The inner block destroys the prompt before the refusal is shown. Cancelling the prompt
    // returns without any message.
    bool sent = false;
    {
        TestRecipientPrompt prompt(previewDialog, services_.testSending);
        // A stranger is refused while the dialog is still open, so that the address can be
        // corrected rather than typed again.
        const TestAddressCheck isMember = RefuseNonMembers(
            [this, lists](const std::string& address) {
                return IsMemberOfFirstList(*lists, address);
            },
            kNotOnTheLists);
        if (!prompt.Ask(0, isMember))
            return;
        sent = SendTestToFirstList(*lists, composer.GetMessage(), prompt);
        if (sent)
            prompt.Finish();
    }
    if (!sent)
        ShowNoSuchTestAddress(previewDialog, kNotOnTheLists);
}

bool BroadcastMessageEditorHost::IsMemberOfFirstList(
    const Composer::RecipientMailingLists& recipient, const std::string& address)
{
    // If no target list can be loaded, the address counts as a stranger's.
    try {
        return recipient.GetTarget().GetFirstList(lists_).GetMembers().ContainsEmail(address);
    } catch (const CZqkException&) {
        return false;
    }
}

bool BroadcastMessageEditorHost::SendTestToFirstList(
    const Composer::RecipientMailingLists& recipient, const CMessage& message,
    TestRecipientPrompt& prompt)
{
    // Looks the list up and checks membership again, since either may have changed while the
    // prompt was open. A CZqkException from any step gives false, just as a missing member does.
    try {
        const DataLayer::CMailingList first = recipient.GetTarget().GetFirstList(lists_);
        if (!prompt.IsListMember(first))
            return false;
        prompt.SendBroadcastTest(first, message);
        return true;
    } catch (const CZqkException&) {
        return false;
    }
}

std::string BroadcastMessageEditorHost::GetReturnPathAddress(
    const Composer::RecipientMailingLists& recipient)
{
    return services_.returnPathOf(recipient.GetTarget().GetFirstList(lists_));
}

bool BroadcastMessageEditorHost::CreateMailing(const CMessage& message,
                                               const Composer::RecipientMailingLists& recipient,
                                               CMessageEditorWindow& window)
{
    // Thrown before the guard below exists, so a refused call does not clear the flag of the
    // creation still running.
    if (busy_)
        ThrowZqkException("You can create only one mailing at a time.", 0);
    busy_ = true;
    // Clears the flag on every way out, exceptions included; otherwise no later mailing could be
    // created and closes would wait forever.
    struct ClearBusy {
        std::atomic<bool>& busy;
        ~ClearBusy() { busy = false; }
    } clearBusy{busy_};

    const DeliveryDaemon::BroadcastTarget& target = recipient.GetTarget();
    std::optional<BroadcastDelivery> delivery;
    std::string returnPath;
    try {
        // The first target list that still exists supplies the options and the return path for the
        // whole broadcast.
        const DataLayer::CMailingList first = target.GetFirstList(lists_);
        delivery = services_.askDeliveryOptions(first, &window);
        if (delivery)
            returnPath = services_.returnPathOf(first);
    } catch (const CZqkException&) {
        return false; // every target list is gone: nothing to create, nothing to say
    }
    if (!delivery)
        return false;

    std::string error;
    {
        // This scope ends the progress before an error is thrown or the closing hint appears.
        CWaitProgress progress;
        progress.Begin("Creating message to send in the background...", parent_, 0,
                       WaitBarEveryStep);
        // On success the window stays hidden until OnCommit closes it.
        window.hide();
        error = ScheduleInBackground(message, target, returnPath, *delivery);
    }
    if (!error.empty()) {
        // The user's message is still in the window: show it again rather than lose it.
        window.show();
        ThrowZqkException(error, 0);
    }
    ShowOptionalMessage(
        "BroadcastInfo", 1, parent_, "Message created",
        "The message has been created and scheduled for delivery. It will initially appear on "
        "\"Status\" > \"Outgoing Mail\" with zero recipients. This is perfectly normal; it will "
        "be populated with recipients later on.",
        "Hint: To stop its delivery, click \"Outgoing Mail\" on the main window's \"Status\" "
        "panel and right-click the message and choose \"Delete\" from the pop-up menu.",
        MB_OK);
    return true;
}

// The thread uses this function's locals and arguments by reference, which holds because it is
// joined before the return. The error text needs no lock: it is read only after the join.
std::string BroadcastMessageEditorHost::ScheduleInBackground(
    const CMessage& message, const DeliveryDaemon::BroadcastTarget& target,
    const std::string& returnPath, const BroadcastDelivery& delivery)
{
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::string error;
    std::thread creation([&] {
        try {
            // The template is saved first because the broadcast refers to it by its URI.
            const std::string uri = templates_.SaveNewTemplate(message);
            services_.schedule(DeliveryDaemon::ScheduledBroadcast(
                uri, target, delivery.accountIds, returnPath, delivery.time));
        } catch (const std::exception& failure) {
            error = TextOf(failure);
        } catch (...) {
            // An exception leaving the thread's function would end the whole process, so
            // everything is turned into text.
            error = InternalErrorText();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // The thread's end wakes the loop; a quit posted before exec still ends it.
    if (!done)
        loop.exec();
    // Needed even when done is already true: the thread may still be posting its quit to the loop,
    // which must not be destroyed before that.
    creation.join();
    return error;
}
