/*
 * Checks that stopping an engine's threads shows a wait-progress step when asked to, and that the
 * step is gone afterwards even if a thread fails to stop. A fake thread reads the progress state
 * from inside its own Stop, while the step is up, and keeps what it saw for the test to compare.
 */
#include "engine/EngineThreads.h"
#include "utility/process/WaitProgress.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class FakeThread : public IEngineThread {
public:
    explicit FakeThread(bool fails) : fails_(fails) {}

    void Start(Engine&) override {}
    void Stop(const std::function<bool()>&) override
    {
        WaitProgressState now = GetWaitProgressState();
        stepsSeen = now.depth;
        if (!now.lines.empty())
            lineSeen = now.lines.front().text;
        if (fails_)
            throw std::runtime_error("the thread's body failed");
    }
    bool IsRunning() override { return false; }
    void RunNow(bool) override {}

    // Starts at -1 so that a Stop that never ran differs from one that saw no step, which gives 0.
    int stepsSeen = -1;
    std::string lineSeen;

private:
    bool fails_;
};

TEST(EngineStopProgress, StoppingShowsAStepThatEndsAlsoOnFailure)
{
    const struct {
        bool showProgress;
        bool fails;
        int stepsWhileStopping;
    } cases[] = {{true, false, 1}, {true, true, 1}, {false, false, 0}};
    for (const auto& test : cases) {
        Engine engine;
        auto thread = std::make_unique<FakeThread>(test.fails);
        // Taken before the move; the engine then owns the thread, so this is valid only while the
        // engine lives.
        FakeThread& seen = *thread;
        engine.Add(std::move(thread));
        if (test.fails) {
            EXPECT_THROW(engine.StopAll(test.showProgress), std::runtime_error);
        } else {
            engine.StopAll(test.showProgress);
        }
        EXPECT_EQ(seen.stepsSeen, test.stepsWhileStopping);
        if (test.showProgress) {
            EXPECT_EQ(seen.lineSeen, "Stopping...");
        }
        EXPECT_FALSE(IsWaitProgressShown());
    }
}

} // namespace
