// A data folder as a schema-0 release left it, built in the test process's own data folder with
// the engine put together as at start-up: two lists on one POP3 account with names and fields
// in Windows-1252, members in an old member table with memo fields, follow-ups in hours and the
// UIDs the first list had seen. CheckCurrentSchema says what the whole upgrade must make of it.
#pragma once

#include "OldTableWriter.h"
#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/NamedRules.h"
#include "engine/EngineRegistry.h"
#include "enginethreads/EngineAssembly.h"
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/IncomingMailManager.h"
#include "upgrade/CMember.h"
#include "upgrade/CMemberFieldNames.h"
#include "upgrade/OldListMailSettings.h"
#include "upgrade/OldUidls.h"
#include "upgrade/StepSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace upgradetest {

constexpr int schema0MemberTableVersion = 4096; // memo fields, before the opt-in headers

// Fills one list through raw column numbers, with text as Windows-1252 bytes, and writes its
// member files beside it. The list must already be appended, since the path of the member table is
// derived from it.
inline void WriteOldList(DataLayer::CMailingList& list, const std::string& name,
                         const std::string& email)
{
    list.SetField(DataLayer::ListColumn::name, name);
    list.SetIntField(DataLayer::ListColumn::ready, 1);
    list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
    list.SetIntField(DataLayer::ListColumn::enabled, 1);
    // Both lists get the same server, user and password values, which is why CheckCurrentSchema
    // expects them to end up sharing a single incoming account.
    for (const auto& [column, text] : std::vector<std::pair<int, std::string>>{{6, "pop.example"},
                                                                               {7, "sales"},
                                                                               {8, "pop-secret"},
                                                                               {44, "110"},
                                                                               {10, "smtp.example"},
                                                                               {11, "sales"},
                                                                               {12, "smtp-secret"},
                                                                               {43, "25"}})
        list.SetField(column, text);
    DataLayer::CFollowUps followUps = list.GetFollowUps();
    int index = followUps.Append(true);
    {
        // GoTo selects the record that SetField then changes, so the lock has to span both calls;
        // another user of the table could otherwise move the position in between.
        std::lock_guard lock(followUps.GetMutex());
        followUps.GetTable()->GoTo(index);
        // The delay in hours, as the old release kept it: 24 must come out as 1440 minutes.
        followUps.GetTable()->SetField(3, "24");
    }
    std::filesystem::path members = Upgrade::OldMemberTablePath(list);
    // The table is written with the old version number and not through CMembers, so that the
    // upgrade meets the old layout. It holds one record, filled in by the callback.
    WriteOldTable(members, Upgrade::CMember::GetColumnDescriptors(), schema0MemberTableVersion, 1,
                  [&](DataLayer::CSTable& table, int) {
                      table.SetField(1, email);
                      table.SetField(2, "Anna");
                      std::string lastName = "M\xFCller";
                      // The name is stored with a terminating zero: six Windows-1252 characters
                      // and the zero make 7 bytes. The explicit length keeps the zero in the
                      // field, and the upgraded name must come out without it.
                      lastName += '\0';
                      table.Write(4, static_cast<int>(lastName.size()), lastName.data());
                      table.SetField(8, "1000000000");
                      // A memo field holding the value of the first custom field, which gets its
                      // name from the .MCF file written below.
                      table.SetMemoField(9, "K\xF6ln");
                  });
    std::filesystem::path names = members;
    // Same base name as the member table, with another extension. Name 0 belongs to the memo value
    // above, so the upgraded member must have "Stadt" with the city as its value.
    Upgrade::CMemberFieldNames(names.replace_extension(".MCF"), false).SetName(0, "Stadt");
}

// Expects a data folder without lists, because CheckCurrentSchema looks for these two at indexes 0
// and 1. The engine is installed first, as the list store is reached through it.
inline void BuildSchema0Folder()
{
    InstallEngine(EngineRegistry::Instance());
    DataLayer::CMailingLists& lists = Upgrade::UpgradeLists();
    DataLayer::CMailingList first = lists.GetAt(lists.Append(true));
    // The space after each escape ends it; a hex digit there would be read as part of the escape.
    WriteOldList(first, "Liste \xE4 \xE9 \xDF", "anna@example.org");
    DataLayer::CMailingList second = lists.GetAt(lists.Append(true));
    WriteOldList(second, "Zweite", "bert@example.org");
    // Only the first list gets a UID file, so the three UIDs found after the upgrade all come from
    // here. The folder has to exist before the table is written.
    std::filesystem::path inbox = Upgrade::GetOldListInboxFolder(first);
    std::filesystem::create_directories(inbox);
    WriteOldTable(inbox / "UIDL.DAT", Upgrade::OldUidlColumns(), 512, 3,
                  [](DataLayer::CSTable& table, int record) {
                      table.SetField(1, "uid-" + std::to_string(record));
                  });
}

// Needs the engine installed and the upgrade finished. A failed ASSERT returns from this function
// only, so a caller in a child process has to turn the test's failure state into its exit code.
inline void CheckCurrentSchema()
{
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 12);
    auto& mapper = GetIncomingMailManager().GetAccountMapper();
    std::vector<std::int64_t> accounts = mapper.GetAccountIds();
    // An ASSERT, because accounts[0] is used from here on.
    ASSERT_EQ(accounts.size(), 1u);
    int uids = 0;
    mapper.GetUidMapper().ForEachUid(accounts[0], [&uids](const std::string&) { ++uids; });
    EXPECT_EQ(uids, 3);

    DataLayer::CMailingLists& lists = Upgrade::UpgradeLists();
    ASSERT_EQ(lists.GetCount(), 2);
    // Each Windows-1252 byte has become two bytes of UTF-8, for example E4 to C3 A4.
    EXPECT_EQ(lists.GetAt(0).GetName(), "Liste \xC3\xA4 \xC3\xA9 \xC3\x9F");
    const char* emails[] = {"anna@example.org", "bert@example.org"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        DataLayer::CMailingList list = lists.GetAt(i);
        EXPECT_EQ(list.GetIncomingAccountId(), accounts[0]);
        EXPECT_FALSE(list.GetOutgoingAccountIds().empty());
        // The password must not stay behind in the list once the account has taken over.
        EXPECT_EQ(list.GetField(DataLayer::ListColumn::pop3Password), "");
        MemberDaemon::MemberRecordCollection members = list.GetMembers();
        // Exactly one member: a step run again after an interruption must not copy anybody twice.
        ASSERT_EQ(members.Count(), 1);
        std::unique_ptr<MemberDaemon::MemberRecord> member = members.Load(members.GetIds()[0]);
        EXPECT_EQ(member->GetEmail(), emails[i]);
        EXPECT_EQ(member->GetLastName(), "M\xC3\xBCller");
        EXPECT_EQ(member->GetCustomField("Stadt"), "K\xC3\xB6ln");
        // The old table has to be emptied once its member is in the new store.
        EXPECT_EQ(Upgrade::CMembers(Upgrade::OldMemberTablePath(list), false).GetCount(), 0);
        EXPECT_EQ(list.GetFollowUps().GetAt(0).GetDelay(), 1440);
        // Both rules must be there: the one step 2 makes out of the old rule, and the fresh one
        // that takes over the old name.
        DataLayer::CRules rules = list.GetRules();
        EXPECT_GE(ApplyDaemon::FindRuleByName(rules, ApplyDaemon::kRemoveOnlyMembersRule), 0);
        EXPECT_GE(ApplyDaemon::FindRuleByName(rules, ApplyDaemon::kLeadAlreadyAddedRule), 0);
    }
}

} // namespace upgradetest
