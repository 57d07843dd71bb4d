/*
 * Drives nested CWaitProgress steps and reads the outcome from the shared progress state: the
 * depth, the lines with their done marks, and one bar for all steps. A step joins that state with
 * Begin and leaves it with End or its destructor, so the blocks in the tests decide when an inner
 * step is over. Further tests cover steps of several threads and the calls that reach a view
 * registered with SetWaitProgressView.
 */
#include "utility/process/WaitProgress.h"
#include "utility/runtime/StringTable.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <utility>

namespace {

struct BarCheck {
    int total;
    int position;
};

// One mode of the outer step with the bar expected at five moments. The inner step is begun with
// the same mode in each case, so the differences come from the outer one.
struct BarModeCase {
    int mode;
    // After: the outer step advanced by 3; the inner step begun; the inner advanced by 1;
    // the outer advanced by 2; the inner ended and the outer advanced by 1.
    BarCheck afterOuter, afterInnerBegun, afterInnerAdvanced, afterOuterAgain, afterInnerEnded;
};

class BarModes : public testing::TestWithParam<BarModeCase> {};

void ExpectBar(const BarCheck& expected, const char* moment)
{
    WaitProgressState now = GetWaitProgressState();
    EXPECT_EQ(now.total, expected.total) << moment;
    EXPECT_EQ(now.position, expected.position) << moment;
}

TEST_P(BarModes, NestedStepsMoveTheBarByTheOutermostStepsMode)
{
    const BarModeCase& test = GetParam();
    CWaitProgress outer;
    ASSERT_TRUE(outer.Begin("Outer", nullptr, 10, test.mode));
    outer.Step(3, false);
    ExpectBar(test.afterOuter, "outer advanced");
    {
        CWaitProgress inner;
        ASSERT_TRUE(inner.Begin("Inner", nullptr, 4, WaitBarEveryStep));
        ExpectBar(test.afterInnerBegun, "inner begun");
        inner.Step(1, false);
        ExpectBar(test.afterInnerAdvanced, "inner advanced");
        outer.Step(2, false);
        ExpectBar(test.afterOuterAgain, "outer advanced again");
    }
    // Leaving the block has ended the inner step, so this advance shows whether the outer step
    // moves the bar again and in which range.
    outer.Step(1, false);
    ExpectBar(test.afterInnerEnded, "inner ended");
    outer.End();
    EXPECT_FALSE(IsWaitProgressShown());
    EXPECT_EQ(GetWaitProgressState().depth, 0);
}

// With mode 1 the inner step's range of 4 replaces the 10, and both steps move the bar: 0, 1, then
// 1 + 2 = 3, then 4. With mode 2 the inner step leaves the bar alone: 3, 3, 3 + 2 = 5, 6. With
// mode 4 the inner range also takes over, but the outer step moves nothing while the inner one is
// open: 1 stays 1, then becomes 2. Mode 3 shows no bar. The range of 10 does not come back when
// the inner step ends.
INSTANTIATE_TEST_SUITE_P(WaitProgress, BarModes,
                         testing::Values(BarModeCase{1, {10, 3}, {4, 0}, {4, 1}, {4, 3}, {4, 4}},
                                         BarModeCase{
                                             2, {10, 3}, {10, 3}, {10, 3}, {10, 5}, {10, 6}},
                                         BarModeCase{4, {10, 3}, {4, 0}, {4, 1}, {4, 1}, {4, 2}},
                                         BarModeCase{3, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));

TEST(WaitProgress, IndeterminateBarAndSkippedStepsChangeNothing)
{
    CWaitProgress outer;
    ASSERT_TRUE(outer.Begin("Stopping...", nullptr, 0, WaitBarEveryStep));
    // A total of 0 means a bar without a range, so advancing leaves it at 0 of 0.
    outer.Step(5, false);
    ExpectBar({0, 0}, "indeterminate");
    {
        CWaitProgress skipped;
        // The last argument makes Begin decline when another step is already open: it returns
        // false and adds neither a line nor depth.
        EXPECT_FALSE(skipped.Begin("Nested", nullptr, 7, WaitBarEveryStep, true));
        EXPECT_FALSE(skipped.IsActive());
        skipped.End(); // must not end the outer step
    }
    WaitProgressState now = GetWaitProgressState();
    EXPECT_EQ(now.depth, 1);
    ASSERT_EQ(now.lines.size(), 1u);
    EXPECT_EQ(now.lines[0].text, "Stopping...");
}

TEST(WaitProgress, AStepFromTheStringTableShowsItsText)
{
    CWaitProgress known;
    ASSERT_TRUE(known.BeginFromResource(StringId::DeletingLists, nullptr, 0, WaitBarEveryStep));
    CWaitProgress unknown;
    // An id without a text still opens a step; its line is just empty.
    ASSERT_TRUE(unknown.BeginFromResource(1, nullptr, 0, WaitBarEveryStep));
    WaitProgressState now = GetWaitProgressState();
    ASSERT_EQ(now.lines.size(), 2u);
    EXPECT_EQ(now.lines[0].text, LoadResourceString(StringId::DeletingLists));
    EXPECT_FALSE(now.lines[0].text.empty());
    EXPECT_EQ(now.lines[1].text, "");
}

// Reduces the state to text and done mark, so order and completion can be compared in one go.
std::vector<std::pair<std::string, bool>> Lines()
{
    std::vector<std::pair<std::string, bool>> lines;
    for (const WaitProgressLine& line : GetWaitProgressState().lines)
        lines.emplace_back(line.text, line.done);
    return lines;
}

// The promises force the order: the worker begins, the main thread nests a second step, then the
// worker ends. When the worker ends, the step begun last is "Main nested", so marking the newest
// line done would hit the wrong one.
TEST(WaitProgress, EachThreadClosesItsOwnLine)
{
    using Lines_ = std::vector<std::pair<std::string, bool>>;
    CWaitProgress outer;
    outer.Begin("Main", nullptr, 0, WaitBarEveryStep);

    std::promise<void> workerBegun, mainNested, workerEnded;
    std::thread worker([&] {
        CWaitProgress step;
        step.Begin("Worker", nullptr, 0, WaitBarEveryStep);
        workerBegun.set_value();
        mainNested.get_future().wait();
        step.End();
        workerEnded.set_value();
    });
    workerBegun.get_future().wait();
    CWaitProgress nested;
    nested.Begin("Main nested", nullptr, 0, WaitBarEveryStep);
    // "Worker" began before "Main nested" but stands below it: a new line goes after the lines of
    // its own thread.
    EXPECT_EQ(Lines(), (Lines_{{"Main", false}, {"Main nested", false}, {"Worker", false}}))
        << "a thread's lines stay together";
    mainNested.set_value();
    workerEnded.get_future().wait();
    worker.join();

    EXPECT_EQ(Lines(), (Lines_{{"Main", false}, {"Main nested", false}, {"Worker", true}}));
    nested.End();
    EXPECT_EQ(Lines(), (Lines_{{"Main", false}, {"Main nested", true}, {"Worker", true}}));
    // Finished lines stay listed while a step is open, but the depth counts only the open ones.
    EXPECT_EQ(GetWaitProgressState().depth, 1);
}

// Notes each call that changes or pumps the view as a short text, so a whole run can be compared
// as one list.
class RecordingView : public WaitProgressView {
public:
    std::vector<std::string> calls;

    void Open(QWidget*) override { calls.push_back("open"); }
    void InsertLine(int position, const std::string& text, int level) override
    {
        calls.push_back("insert " + std::to_string(position) + " " + text + " " +
                        std::to_string(level));
    }
    void FinishLine(int position) override
    {
        calls.push_back("finish " + std::to_string(position));
    }
    void SetRange(int total) override { calls.push_back("range " + std::to_string(total)); }
    void SetPosition(int position) override { calls.push_back("at " + std::to_string(position)); }
    void Close() override { calls.push_back("close"); }
    // The view's own address serves as a recognisable window; it is compared and not used as a
    // widget.
    QWidget* Window() override { return reinterpret_cast<QWidget*>(this); }
    bool PumpMessages() override
    {
        calls.push_back("pump");
        // True differs from what PumpWaitMessages returns without a view, so the test can tell
        // that the answer came from here.
        return true;
    }
};

TEST(WaitProgress, TheViewFollowsTheStepsAndAnswersOnlyWhileShown)
{
    // The test keeps its own reference, so the recorded calls can still be read after the view is
    // taken out.
    auto view = std::make_shared<RecordingView>();
    SetWaitProgressView(view);
    EXPECT_EQ(GetWaitProgressWindow(), nullptr);
    {
        CWaitProgress outer;
        outer.Begin("Import", nullptr, 2, WaitBarOutermost);
        EXPECT_EQ(GetWaitProgressWindow(), reinterpret_cast<QWidget*>(view.get()));
        CWaitProgress inner;
        inner.Begin("Reading", nullptr, 9, WaitBarEveryStep);
        outer.Step(1, false);
        EXPECT_TRUE(PumpWaitMessages()) << "the view's quit report comes through";
    }
    SetWaitProgressView(nullptr);
    EXPECT_FALSE(PumpWaitMessages());
    // No "range 9" appears, because the outermost step's mode keeps the inner one off the bar. At
    // the end of the block the inner step is destroyed first, hence "finish 1" before "finish 0",
    // and the last one closes the view.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"open", "insert 0 Import 0", "range 2",
                                                     "insert 1 Reading 1", "at 1", "pump",
                                                     "finish 1", "finish 0", "close"}));
}

} // namespace
