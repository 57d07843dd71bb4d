// A data folder with a real list store (LISTS.CST, rule files, messages.db3) whose lists get
// their built-in rules, for the tests of the rule sets and the list settings kept in them.
#pragma once

#include "applydaemon/BuiltInRules.h"
#include "applydaemon/DefaultConfirmation.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "datalayer/ListStoreFixture.h"

#include "ListHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rulesettest {

class RuleSetFixture : public datalayertest::ListStoreFixture, public applytest::ListHelpers {
protected:
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};

    void SetUp() override { ASSERT_TRUE(ApplyDaemon::InstallBuiltInRuleSets()); }
    void TearDown() override
    {
        DataLayer::SetBuiltInRuleSets(nullptr);
        std::filesystem::remove(ApplyDaemon::GetDefaultConfirmationPath());
    }

    DataLayer::CMailingList NewList(int kind = DataLayer::kindMailingList)
    {
        return lists_.GetAt(DataLayer::CreateMailingList(lists_, kind));
    }

    // The names of the live rules, in file order.
    static std::vector<std::string> RuleNames(const DataLayer::CMailingList& list)
    {
        std::vector<std::string> names;
        DataLayer::CRules rules = list.GetRules();
        for (int index = 0; index < rules.GetCount(); ++index)
            if (!rules.GetAt(index).IsDeleted())
                names.push_back(rules.GetAt(index).GetName());
        return names;
    }

    // The first live rule of the name, loaded whole; fails the test when there is none.
    static DataLayer::CRuleInMem LoadRule(const DataLayer::CMailingList& list,
                                          const std::string& name)
    {
        DataLayer::CRuleInMem rule;
        DataLayer::CRules rules = list.GetRules();
        for (int index = 0; index < rules.GetCount(); ++index) {
            DataLayer::CRule record = rules.GetAt(index);
            if (!record.IsDeleted() && record.GetName() == name) {
                rule.LoadFrom(record);
                return rule;
            }
        }
        ADD_FAILURE() << "no rule named \"" << name << "\"";
        return rule;
    }

    static const std::vector<std::string>& LeadRuleNames()
    {
        static const std::vector<std::string> names = {
            "Ignore Blocked",           "Add Confirmed Lead Rule", "Lead Already Added Rule",
            "Add Lead Rule",            "Remove Only Members Rule", "Stop 2",
            "Lead Removal Rule",        "Stop",                     "Finalize Adding Lead"};
        return names;
    }
    static const std::vector<std::string>& AutoReplyRuleNames()
    {
        static const std::vector<std::string> names = {
            "Ignore Blocked", "Reply Throttle", "Stop", "Ignore Subscribers", "Auto-Reply Rule"};
        return names;
    }
};

} // namespace rulesettest
