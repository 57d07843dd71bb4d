/*
 * Edits the throttle rules of an account as a working copy that reaches the store on Commit.
 * AddRule and EditRule hand out an editor for a single rule; its Apply validates the rule and puts
 * it into the copy, which the attached list view then shows. Commit writes the whole set under the
 * given account ID, so a new account can get its rules before it has one.
 */
#include "editors/ThrottleEditor.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using JobDaemon::ThrottleRule;

namespace {

struct RuleView : ThrottleRuleEditorView__ {
    int count = -1;
    int unit = -1;
    bool goOn = false;
    int refused = 0;
    void SetRule(int maxDeliveryCount, int timeUnitMinutes) override
    {
        count = maxDeliveryCount;
        unit = timeUnitMinutes;
    }
    bool MaxDeliveryCountInvalid() override
    {
        // The answer decides whether Apply goes on with an invalid count; by default it does not.
        ++refused;
        return goOn;
    }
};

struct ListView : ThrottleEditorView__ {
    ThrottleRuleMap shown;
    void SetRules(const ThrottleRuleMap& rules) override { shown = rules; }
};

class ThrottleEditorTest : public testing::Test {
protected:
    JobDaemon::SqliteDeliveryThrottleMapper mapper{testsupport::MakeScratchFolder("jobs") / "jobs.db3"};
    JobDaemon::DeliveryThrottle throttle{mapper};
};

TEST_F(ThrottleEditorTest, NewAccountRulesAreStoredUnderItsIdOnlyOnCommit)
{
    ThrottleEditor editor("", throttle);
    ListView list;
    editor.AttachView(list);
    for (const auto& [count, unit] : {std::pair{100, 60}, std::pair{1000, 1440}}) {
        auto rule = editor.AddRule();
        RuleView view;
        rule->AttachView(view);
        rule->UpdateViews();
        EXPECT_EQ(view.count, 0);
        EXPECT_EQ(view.unit, 60);
        // A new rule starts with a count of 0 and a unit of 60 minutes, so applying it untouched
        // is refused and the view is told once. Setting a real count makes the same editor usable
        // again.
        EXPECT_FALSE(rule->Apply()) << "a count of 0 is refused";
        EXPECT_EQ(view.refused, 1);
        rule->SetMaxDeliveryCount(count);
        rule->SetTimeUnit(unit);
        EXPECT_TRUE(rule->Apply());
    }
    EXPECT_EQ(list.shown.size(), 2u);
    EXPECT_TRUE(throttle.GetRules("4711").empty()) << "nothing stored before commit";
    // Rules can't be stored without an account ID. The failed call keeps the working copy, which
    // the next Commit writes.
    EXPECT_THROW(editor.Commit(""), std::logic_error);

    editor.Commit("4711");
    std::vector<ThrottleRule> expected;
    for (const auto& [id, rule] : editor.GetRules())
        expected.push_back(rule);
    EXPECT_EQ(throttle.GetRules("4711"), expected);
}

TEST_F(ThrottleEditorTest, ReopenedRulesAreNumberedInStoreOrderAndEditsReplaceThem)
{
    throttle.SetRules("7", {ThrottleRule(5, 1), ThrottleRule(50, 60), ThrottleRule(500, 1440)});
    ThrottleEditor editor("7", throttle);
    EXPECT_EQ(editor.GetRules(),
              (ThrottleRuleMap{{0, ThrottleRule(5, 1)}, {1, ThrottleRule(50, 60)},
                               {2, ThrottleRule(500, 1440)}}));

    auto edited = editor.EditRule(1);
    edited->SetMaxDeliveryCount(60);
    RuleView cancelled;
    edited->AttachView(cancelled);
    // This view would let an invalid count through, but 60 is valid, so it is never asked and the
    // refusal count stays 0.
    cancelled.goOn = true;
    EXPECT_TRUE(edited->Apply());
    EXPECT_EQ(cancelled.refused, 0);
    editor.DeleteRule(0);
    editor.Commit("7");
    EXPECT_EQ(throttle.GetRules("7"),
              (std::vector<ThrottleRule>{ThrottleRule(60, 60), ThrottleRule(500, 1440)}));

    ThrottleEditor emptied("7", throttle);
    emptied.DeleteRule(0);
    // IDs are not renumbered within an editor: after rule 0 is gone, the second rule is still 1.
    // Were it to move up to 0, this call would miss it and a rule would remain.
    emptied.DeleteRule(1);
    emptied.Commit("7");
    EXPECT_TRUE(throttle.GetRules("7").empty());
}

} // namespace
