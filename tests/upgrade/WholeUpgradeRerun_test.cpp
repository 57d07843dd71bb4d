// The whole upgrade of a schema-0 data folder when every step fails once after doing its work
// (before it stores its number): each rerun runs that step again over what it had written, and
// the folder must end as the clean upgrade leaves it.
#include "OldDataFolder.h"
#include "ProgressRecorder.h"
#include "upgrade/EngineUpgradeEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

using namespace Upgrade;

using upgradetest::ProgressRecorder;

namespace {

TEST(WholeUpgradeRerunTest, EveryStepRunAgainAfterAFailureEndsAsTheCleanRun)
{
    upgradetest::BuildSchema0Folder();
    UpgradeEnvironment environment = MakeEngineUpgradeEnvironment();
    auto failedOnce = std::make_shared<std::set<int>>();
    for (int n = 0; n < currentSchema; ++n) {
        UpgradeStep step = environment.steps[n];
        environment.steps[n] = [step, n, failedOnce](ProgressHandler& progress) {
            step(progress);
            if (failedOnce->insert(n).second) {
                StoreSchema(n);
                throw std::runtime_error("injected after step " + std::to_string(n));
            }
        };
    }

    int runs = 0;
    for (bool completed = false; !completed && runs <= currentSchema; ++runs) {
        ProgressRecorder progress;
        completed = UpgradeSchema(environment, progress);
        if (!completed) {
            EXPECT_EQ(GetSettingInt(Settings::Schema::Version), runs);
        }
    }

    EXPECT_EQ(runs, currentSchema + 1);
    upgradetest::CheckCurrentSchema();
}

} // namespace
