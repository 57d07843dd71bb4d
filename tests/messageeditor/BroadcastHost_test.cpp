// The broadcast editor host over real list files, members.db3 and messages.db3: Send stores one
// template and schedules one broadcast on a creation thread; Cancel, a failing scheduler, a typed
// address and a second Send during a creation each create nothing.
#include "datalayer/CMailingList.h"
#include "messageeditor/BroadcastMessageEditorHost.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptor.h"
#include "utility/settings/Settings.h"

#include "TextHtmlEditor.h"

#include "../controls/QtTestApplication.h"
#include "../controls/RecordingWaitView.h"
#include "../deliverydaemon/ListsFixture.h"

#include <QTimer>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Composer = CMimeMessageComposer;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

namespace {

// Sends broadcasts from real editor windows through a BroadcastMessageEditorHost whose callbacks
// record what they are given. Commit on a window leads the host to ask for time and accounts,
// store a template, and call the scheduling callback on a creation thread; a success then reaches
// the closing callback. Message boxes go to a hook that records them and gives a preset answer.
// The tests read these records after Commit returns, so they rely on it waiting for the creation
// while still serving GUI events.
const SettingDescriptor kBroadcastNote{"ShowMessageBox", "BroadcastInfo", "", 1, false};

struct Box {
    std::string title, content;
    QWidget* owner;
};
// These are globals because the hook is a plain function and cannot capture the fixture. SetUp
// resets both, so that one test's boxes and answer do not carry over into the next.
std::vector<Box> boxes;
int boxAnswer = IDOK;
int RecordBox(MessageBoxRequest& request)
{
    boxes.push_back({request.mainInstruction, request.content, request.parent});
    return boxAnswer;
}

class BroadcastHostTest : public deliverytest::ListsFixture {
protected:
    DataLayer::CMailingList tea_ = NewList("Tea");
    DataLayer::CMailingList coffee_ = NewList("Coffee");
    const ptime later_ = time_from_string("2031-05-07 09:30:00");

    // What the delivery question returns: "7 3" is split at the blank into accounts 7 and 3, and
    // an empty optional stands for Cancel. It copies later_, which therefore has to be declared
    // above it.
    std::optional<BroadcastDelivery> answer_ = BroadcastDelivery{StringList("7 3", " "), later_};
    std::vector<std::string> askedFor_;
    std::vector<DeliveryDaemon::ScheduledBroadcast> scheduled_;
    // Runs on the creation thread at the start of scheduling. Whatever it shares with the GUI
    // thread needs its own synchronisation.
    std::function<void()> duringSchedule_;
    int closed_ = 0;
    QWidget mainWindow_;

    // Declared last, because its callbacks use the records above through this and it is given
    // mainWindow_. It is also destroyed first, before anything they refer to.
    BroadcastMessageEditorHost host_{
        {[this](CMessageEditorWindow& window) {
             // The window is hidden, not deleted, since the test owns it through a unique_ptr and
             // still asks whether it is visible.
             ++closed_;
             window.hide();
         },
         [this](const DataLayer::CMailingList& first, QWidget*) {
             askedFor_.push_back(first.GetName());
             return answer_;
         },
         [](const DataLayer::CMailingList& list) {
             return list.GetName() == "Tea" ? std::string("tea@example.org") : std::string();
         },
         [this](const DeliveryDaemon::ScheduledBroadcast& broadcast) {
             // The hook runs before the broadcast is recorded, so when it throws, scheduled_ stays
             // as it was.
             if (duringSchedule_)
                 duringSchedule_();
             scheduled_.push_back(broadcast);
         },
         {}},
        lists_, templates_, &mainWindow_};

    void SetUp() override
    {
        boxes.clear();
        SetMessageBoxHook(&RecordBox);
        // The "Message created" note depends on this setting, and a test may switch it off, so it
        // is switched on again for each test.
        SetSettingInt(1, kBroadcastNote);
        boxAnswer = IDOK;
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    std::unique_ptr<CMessageEditorWindow> Window(const Composer::Recipient& recipient)
    {
        CMessage message;
        message.SetFrom("club@example.org");
        message.SetSubject("Spring news");
        message.SetBody("Hello $(First-Name)", false);
        auto window = std::make_unique<CMessageEditorWindow>(0, &host_, Composer(message, recipient),
                                                             nullptr, TextEditors());
        window->show();
        return window;
    }
    // The order of the lists is kept and matters: the first one is passed to the delivery question
    // and decides the return path.
    Composer::RecipientMailingLists Lists(std::vector<DataLayer::CMailingList> lists)
    {
        DeliveryDaemon::BroadcastTarget target;
        for (const DataLayer::CMailingList& list : lists)
            target.AddList(list.GetGuid());
        return Composer::RecipientMailingLists(target);
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (const Box& box : boxes)
            titles.push_back(box.title);
        return titles;
    }
};

TEST_F(BroadcastHostTest, SendStoresOneTemplateAndSchedulesItForTheChosenTimeAndAccounts)
{
    // Coffee comes first, so the question names Coffee and the return path is empty; the second
    // half swaps the lists and gets Tea's address.
    const std::unique_ptr<CMessageEditorWindow> window = Window(Lists({coffee_, tea_}));
    auto waitView = std::make_shared<RecordingWaitView>();
    // The view is installed just around Commit, so its lines and owners belong to this creation
    // alone.
    SetWaitProgressView(waitView);
    window->Commit();
    SetWaitProgressView(nullptr);

    EXPECT_EQ(waitView->lines,
              std::vector<std::string>{"Creating message to send in the background..."});
    EXPECT_EQ(waitView->owners, std::vector<QWidget*>{&mainWindow_});
    ASSERT_EQ(scheduled_.size(), 1u);
    const DeliveryDaemon::ScheduledBroadcast& broadcast = scheduled_[0];
    EXPECT_EQ(askedFor_, std::vector<std::string>{"Coffee"});
    EXPECT_EQ(broadcast.GetDispatchTime(), later_);
    EXPECT_EQ(broadcast.GetOutAccountIds().Items(), (std::vector<std::string>{"7", "3"}));
    EXPECT_EQ(broadcast.GetReturnPath(), "") << "Coffee has no address of its own";
    EXPECT_EQ(broadcast.GetTarget().GetListGuids(),
              (std::vector<std::string>{coffee_.GetGuid(), tea_.GetGuid()}));
    EXPECT_EQ(templates_.GetTemplateSubject(broadcast.GetTemplateUri()), "Spring news");
    EXPECT_EQ(Titles(), std::vector<std::string>{"Message created"});
    EXPECT_EQ(boxes[0].owner, &mainWindow_);
    EXPECT_EQ(closed_, 1);
    EXPECT_FALSE(host_.IsCreating());

    boxes.clear();
    SetSettingInt(0, kBroadcastNote);
    const std::unique_ptr<CMessageEditorWindow> teaFirst = Window(Lists({tea_, coffee_}));
    teaFirst->Commit();
    ASSERT_EQ(scheduled_.size(), 2u);
    EXPECT_EQ(scheduled_[1].GetReturnPath(), "tea@example.org");
    EXPECT_TRUE(boxes.empty()) << "the note was switched off";
}

TEST_F(BroadcastHostTest, CancelAFailingSchedulerOrATypedAddressCreateNothing)
{
    // An empty answer ends the send before anything is scheduled: no box, and the window stays
    // open for another try.
    answer_.reset();
    const std::unique_ptr<CMessageEditorWindow> cancelled = Window(Lists({tea_}));
    cancelled->Commit();
    EXPECT_TRUE(scheduled_.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(cancelled->isVisible());

    answer_ = BroadcastDelivery{{}, later_};
    // The exception is thrown on the creation thread but has to end up as a box, so the host must
    // carry it across and also leave its creating state.
    duringSchedule_ = [] { ThrowZqkException("The scheduler is read-only.", 0); };
    const std::unique_ptr<CMessageEditorWindow> failing = Window(Lists({tea_}));
    failing->Commit();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "An error occurred.");
    EXPECT_EQ(boxes[0].content, "The scheduler is read-only.");
    EXPECT_TRUE(failing->isVisible()) << "shown again with its message";
    EXPECT_EQ(closed_, 0);
    EXPECT_FALSE(host_.IsCreating());

    // The earlier sends asked about Tea and showed a box. Without clearing, the empty checks below
    // would fail on those leftovers.
    askedFor_.clear();
    boxes.clear();
    const std::unique_ptr<CMessageEditorWindow> typed =
        Window(Composer::RecipientEmailAddressList("ann@example.org"));
    typed->Commit();
    EXPECT_TRUE(askedFor_.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(typed->isVisible());
}

TEST_F(BroadcastHostTest, ASecondSendDuringACreationIsRefusedAndACloseWaitsForItsEnd)
{
    const std::unique_ptr<CMessageEditorWindow> first = Window(Lists({tea_}));
    const std::unique_ptr<CMessageEditorWindow> second = Window(Lists({coffee_}));
    const std::unique_ptr<CMessageEditorWindow> third = Window(Lists({coffee_}));
    // Written on the GUI thread and polled on the creation thread, hence atomic.
    std::atomic<bool> secondDone{false};
    // Starts at -1 so that 0 can come only from the queued code having run.
    int closedDuringCreation = -1;
    // Yes is the answer that lets the third window close; the other boxes get it as well.
    boxAnswer = IDYES;
    // On the creation thread: the second window's Send and the third window's close reach the
    // GUI thread, which serves them while it waits for this thread.
    duringSchedule_ = [&] {
        // The queued call lands in the GUI thread's event loop while the creation thread spins on
        // secondDone. If Commit waited without serving events, neither thread could go on and the
        // test would hang.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                EXPECT_TRUE(host_.IsCreating());
                second->Commit();
                third->close();
                closedDuringCreation = closed_;
                secondDone = true;
            },
            Qt::QueuedConnection);
        while (!secondDone)
            std::this_thread::yield();
    };
    first->Commit();
    EXPECT_TRUE(secondDone);
    ASSERT_EQ(scheduled_.size(), 1u);
    EXPECT_EQ(scheduled_[0].GetTarget().GetListGuids(), std::vector<std::string>{tea_.GetGuid()});
    // The order shows the course of events: the refused second Send, the question about the third
    // window, and the success note once the creation is over.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].title, "An error occurred.");
    EXPECT_EQ(boxes[0].content, "You can create only one mailing at a time.");
    EXPECT_EQ(boxes[1].title, "Close this window?");
    EXPECT_EQ(boxes[2].title, "Message created");
    EXPECT_TRUE(second->isVisible());
    // The third window's close was already confirmed by then, yet the closing callback had not
    // run. It follows after the creation and brings closed_ to 2, for the first and third windows.
    EXPECT_EQ(closedDuringCreation, 0);
    EXPECT_EQ(closed_, 2) << "the created one and, after the creation, the closed one";
    EXPECT_FALSE(third->isVisible());
}

} // namespace
