// Mailing lists over real list files and members.db3 in a scratch folder, with the template store
// beside them, for the tests of what goes to the members of lists.
#pragma once

#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace deliverytest {

class ListsFixture : public testing::Test {
protected:
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("lists");
    TemplateRepository templates_{folder_ / "messages.db3"};
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};

    DataLayer::CMailingList NewList(const std::string& name,
                                    int kind = DataLayer::kindMailingList)
    {
        DataLayer::CMailingList list = lists_.GetAt(lists_.Append(true));
        list.SetName(name);
        list.SetIntField(DataLayer::ListColumn::kind, kind);
        return list;
    }

    static void AddMember(const DataLayer::CMailingList& list, const std::string& email,
                          const std::string& fullName = "", bool active = true)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetFullName(fullName);
        member.SetActive(active);
        list.GetMembers().Insert(member);
    }
};

} // namespace deliverytest
