// A kill -9 while custom fields or follow-ups are saved over and over never loses the whole list,
// never leaves a torn value, and never leaves a named follow-up without its message. At most the
// one record being appended at the moment of the kill stays empty. A kill while rules are deleted
// never leaves a rule under its name with its lists or messages gone.
#include "datalayer/CCustomField.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CRuleInMem.h"

#include "ListStoreFixture.h"
#include "support/KilledChild.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>

using namespace DataLayer;

namespace {

using testsupport::KillAtRandom;
using testsupport::StartChild;

std::vector<CCustomFieldInMem> Fields(const std::string& prefix, int count)
{
    std::vector<CCustomFieldInMem> fields;
    for (int i = 0; i < count; ++i)
        fields.push_back({prefix + std::to_string(i), std::string(3000, 'v'), i % 2});
    return fields;
}

class ListStoreCrash : public datalayertest::ListStoreFixture {
protected:
    static std::string Uri(const std::string& key) { return "1.FLU." + key + ".fum"; }

    std::mt19937 random_{std::random_device{}()};
};

TEST_F(ListStoreCrash, CustomFieldSavesKeepWholeFields)
{
    std::filesystem::path path = folder_ / "1.CFD";
    {
        CCustomFieldsInMem initial{CCustomFields(path, false, nullptr)};
        initial.GetFields() = Fields("a", 5);
        initial.Save();
    }
    std::set<std::string> known;
    for (const auto& field : Fields("a", 5))
        known.insert(field.name);
    for (const auto& field : Fields("b", 3))
        known.insert(field.name);

    bool changed = false;
    for (int round = 0; round < 6; ++round) {
        pid_t child = StartChild([&path] {
            CCustomFieldsInMem fields{CCustomFields(path, false, nullptr)};
            for (int size : {3, 5}) {
                fields.GetFields() = Fields(size == 3 ? "b" : "a", size);
                fields.Save();
            }
        });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(KillAtRandom(child, random_)) << "the child stopped on its own";

        CCustomFieldsInMem after{CCustomFields(path, false, nullptr)};
        after.Load();
        EXPECT_GE(after.GetFields().size(), 3u);
        int fresh = 0; // a kill between appending a record and writing it leaves it empty
        for (const auto& field : after.GetFields()) {
            if (field.name.empty() && field.value.empty()) {
                ++fresh;
                continue;
            }
            changed = changed || field.name[0] == 'b';
            EXPECT_TRUE(known.count(field.name)) << field.name;
            EXPECT_EQ(field.value.size(), 3000u) << field.name;
        }
        EXPECT_LE(fresh, 1);
    }
    EXPECT_TRUE(changed) << "no child saved anything: the test proved nothing";
}

TEST_F(ListStoreCrash, FollowUpSavesNeverLeaveANamedFollowUpWithoutItsMessage)
{
    std::filesystem::path path = folder_ / "1.FLU";
    auto open = [this, &path] { return CFollowUps(path, false, &templates_, nullptr); };
    {
        std::vector<CFollowUpInMem> initial(3);
        for (std::size_t i = 0; i < initial.size(); ++i) {
            initial[i].name = "follow-up " + std::to_string(i);
            initial[i].message.SetBody("message " + std::to_string(i), false);
        }
        SaveFollowUpsInMem(initial, open());
    }

    bool changed = false;
    for (int round = 0; round < 6; ++round) {
        pid_t child = StartChild([&open] {
            std::vector<CFollowUpInMem> sequence;
            LoadFollowUpsInMem(sequence, open());
            // Reorder, drop the first, add a new one: every kind of change a save makes.
            std::rotate(sequence.begin(), sequence.begin() + 1, sequence.end());
            sequence.erase(sequence.begin());
            CFollowUpInMem added;
            added.name = "added";
            added.message.SetBody("new message", false);
            sequence.push_back(added);
            SaveFollowUpsInMem(sequence, open());
        });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(KillAtRandom(child, random_)) << "the child stopped on its own";

        std::vector<CFollowUpInMem> after;
        LoadFollowUpsInMem(after, open());
        EXPECT_FALSE(after.empty());
        for (const CFollowUpInMem& followUp : after) {
            if (followUp.name.empty())
                continue; // the one record a kill may catch between its append and its key
            EXPECT_TRUE(TemplateExists(Uri(followUp.key))) << followUp.name;
            EXPECT_FALSE(followUp.message.GetMessage().GetPlainText().empty()) << followUp.name;
        }
        for (const CFollowUpInMem& followUp : after)
            changed = changed || followUp.name == "added";
    }
    EXPECT_TRUE(changed) << "no child saved anything: the test proved nothing";
}

// Whatever copies the first live rule of a name (the built-in rule sets do) must find a whole
// rule there: a deletion cut short takes the rule's name before any of its lists or messages.
TEST_F(ListStoreCrash, ARuleDeletionCutShortLeavesNoNamedRuleWithoutItsLists)
{
    std::filesystem::path path = folder_ / "1.RUL";
    constexpr int ruleCount = 80;
    {
        CRules rules(path, false, &templates_);
        for (int i = 0; i < ruleCount; ++i) {
            CRuleInMem rule;
            rule.SetName("rule " + std::to_string(i));
            rule.GetSubjectWords() = {"word " + std::to_string(i)};
            rule.GetReplyMessage().SetBody("reply " + std::to_string(i), false);
            CRule record = rules.GetAt(rules.Append(true));
            rule.Save(record);
        }
    }

    int named = ruleCount;
    for (int round = 0; round < 8 && named > 0; ++round) {
        pid_t child = StartChild([this, &path] {
            TemplateRepository templates(folder_ / "messages.db3");
            CRules rules(path, false, &templates);
            for (int index = 0; index < rules.GetCount(); ++index) {
                if (!rules.GetAt(index).IsDeleted()) {
                    rules.DeleteRule(index);
                    return;
                }
            }
            pause(); // nothing left to delete
        });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(KillAtRandom(child, random_)) << "the child stopped on its own";

        CRulesInMem after{CRules(path, false, &templates_)};
        after.Load();
        named = 0;
        for (std::size_t i = 0; i < after.GetCount(); ++i) {
            CRuleInMem& rule = after.GetAt(i);
            if (rule.GetName().empty())
                continue; // cut short in its deletion: no longer the rule it was
            ++named;
            std::string number = rule.GetName().substr(rule.GetName().find(' ') + 1);
            EXPECT_EQ(rule.GetSubjectWords(), std::vector<std::string>{"word " + number})
                << rule.GetName() << ", round " << round;
            EXPECT_EQ(rule.GetReplyMessage().GetMessage().GetPlainText(), "reply " + number)
                << rule.GetName() << ", round " << round;
        }
    }
    EXPECT_LT(named, ruleCount) << "no child deleted anything: the test proved nothing";
}

} // namespace
