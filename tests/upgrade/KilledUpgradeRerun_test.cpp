// The whole upgrade of a schema-0 data folder killed with SIGKILL part way through a step (one of
// each four, chosen at random, since a round costs a whole upgrade): the next run, in a new
// process as after a restart, runs that step again over what it had written and must end as the
// clean upgrade leaves the folder. Every phase runs in a process of its own, so that no cache of
// the test process outlives the kill.
#include "OldDataFolder.h"
#include "support/KilledChild.h"
#include "upgrade/EngineUpgradeEnvironment.h"
#include "upgrade/UpgradeDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

using namespace Upgrade;

namespace {

class QuietProgress final : public ProgressHandler {
public:
    void Begin() override {}
    void Step() override {}
    void End() override {}
    void AddNote(const std::string&) override {}
};

void ClearDataFolderAndArchives()
{
    const std::filesystem::path folder = EngineRegistry::Instance().GetDataFolder();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    for (int schema = 0; schema <= currentSchema; ++schema) {
        std::filesystem::path archive = ArchiveFolderFor(folder, schema);
        std::filesystem::remove_all(archive);
        std::filesystem::remove_all(archive += ".partial");
    }
}

// Fails the child's copy of the running test when the check fails; its exit code says so.
int ExitCodeOfChecks()
{
    return testing::Test::HasFailure() ? 1 : 0;
}

TEST(KilledUpgradeRerunTest, AStepKilledPartWayIsRunAgainByTheNextStartAndEndsAsTheCleanRun)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> moment(0, 3000);
    std::uniform_int_distribution<int> stepOfFour(0, 3);
    for (int firstOfFour = 0; firstOfFour < currentSchema; firstOfFour += 4) {
        const int killedStep = firstOfFour + stepOfFour(random);
        SCOPED_TRACE("killed in step " + std::to_string(killedStep));
        ASSERT_EQ(testsupport::RunInChild([] {
                      ClearDataFolderAndArchives();
                      upgradetest::BuildSchema0Folder();
                      return 0;
                  }),
                  0);
        // The step's wrapper is the hook: it starts the kill's clock as the step begins, and the
        // kill falls at a random moment of the step or of what follows it.
        const auto delay = std::chrono::microseconds(moment(random));
        const std::string killed = testsupport::RunAndKill(
            [killedStep, delay] {
                InstallEngine(EngineRegistry::Instance());
                UpgradeEnvironment environment = MakeEngineUpgradeEnvironment();
                UpgradeStep step = environment.steps[killedStep];
                environment.steps[killedStep] = [step, delay](ProgressHandler& progress) {
                    std::thread([delay] {
                        std::this_thread::sleep_for(delay);
                        raise(SIGKILL);
                    }).detach();
                    step(progress);
                };
                QuietProgress progress;
                UpgradeSchema(environment, progress);
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            },
            std::chrono::minutes(2));
        ASSERT_EQ(killed, "");
        EXPECT_EQ(testsupport::RunInChild([] {
                      InstallEngine(EngineRegistry::Instance());
                      QuietProgress progress;
                      EXPECT_TRUE(UpgradeSchema(MakeEngineUpgradeEnvironment(), progress));
                      upgradetest::CheckCurrentSchema();
                      return ExitCodeOfChecks();
                  }),
                  0);
    }
}

} // namespace
