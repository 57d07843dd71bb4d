// Small steps on a real list that the rules engine's tests share: adding members and rules, and
// reading back the members and the live action-log records.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "memberdaemon/MemberRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace applytest {

struct ListHelpers {
    static std::int32_t AddMember(const DataLayer::CMailingList& list, const std::string& email,
                                  const std::string& fullName = "", bool active = true)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetFullName(fullName);
        member.SetActive(active);
        list.GetMembers().Insert(member);
        return member.GetId();
    }

    static std::vector<std::string> MemberEmails(const DataLayer::CMailingList& list)
    {
        MemberDaemon::MemberRecordCollection members = list.GetMembers();
        std::vector<std::string> emails;
        for (std::int32_t id : members.GetIds())
            emails.push_back(members.Load(id)->GetEmail());
        return emails;
    }

    // The live action-log records as "email|source|type".
    static std::vector<std::string> LiveActions(const DataLayer::CMailingList& list)
    {
        DataLayer::CActions actions = list.GetActions();
        std::vector<std::string> texts;
        for (int index = 0; index < actions.GetCount(); ++index) {
            DataLayer::CAction action = actions.GetAt(index);
            if (!action.IsDeleted())
                texts.push_back(action.GetEmail() + "|" + action.GetSource() + "|" +
                                std::to_string(action.GetType()));
        }
        return texts;
    }

    // Appends a rule with the content and returns its index.
    static int AddRule(const DataLayer::CMailingList& list, DataLayer::CRuleInMem rule)
    {
        DataLayer::CRules rules = list.GetRules();
        int index = rules.Append(true);
        DataLayer::CRule record = rules.GetAt(index);
        rule.Save(record);
        return index;
    }
};

} // namespace applytest
