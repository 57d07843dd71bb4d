// The bulk writer of new members: rows handed over one after another go in by one INSERT ...
// SELECT per run of equal custom fields, in order, each stored as the row-at-a-time insert
// stores it; a row with more values than the statement takes still goes in; and what the source
// throws from inside SQLite reaches the caller, leaving the file as it was.
#include "memberdaemon/MemberRowWriter.h"

#include "MemberTestSupport.h"
#include "memberdaemon/MemberRow.h"
#include "memberdaemon/NewMemberRows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using MemberDaemon::MemberRecord;
using MemberDaemon::MemberRowWriter;
using MemberDaemon::MemberValues;
using MemberDaemon::SqliteMemberMapper;
using membertest::NewMembersPath;
using membertest::QueryTexts;

// Every column of every row, as type and SQL literal, in id order: what two ways of storing the
// same members must agree on.
std::vector<std::string> StoredRows(SqliteMemberMapper& mapper)
{
    std::string columns;
    for (const std::string& column : mapper.GetColumnNames(false))
        columns += (columns.empty() ? "" : " || '|' || ") + std::string("typeof(`") + column +
                   "`) || quote(`" + column + "`)";
    return QueryTexts(mapper, "SELECT " + columns + " FROM members ORDER BY id;");
}

// Members with, by turns, no custom field, "Zone", and "Zone" with "alias": three runs and back.
std::vector<MemberRecord> Members(int count)
{
    std::vector<MemberRecord> members;
    for (int index = 0; index < count; ++index) {
        MemberRecord member;
        member.SetEmail("m" + std::to_string(index) + "@x.org");
        member.SetOwnerId("l");
        member.SetFirstName(index % 2 ? "Ann" : "");
        if (index / 3 % 3 >= 1)
            member.SetCustomField("Zone", "z" + std::to_string(index));
        if (index / 3 % 3 == 2)
            member.SetCustomField("alias", "");
        member.SetFollowUpStopped(index % 4 == 0);
        members.push_back(member);
    }
    return members;
}

// A writer's source over the records, through their values as the unit of work hands them on.
MemberRowWriter::NextRow ValuesOf(const std::vector<MemberRecord>& members, std::size_t& next)
{
    return [&members, &next](MemberValues& values) {
        if (next == members.size())
            return false;
        MemberDaemon::ViewMemberRecord(members[next++], values);
        return true;
    };
}

SqliteMemberMapper MapperWithFields(const std::string& hint, int extraFields = 0)
{
    SqliteMemberMapper mapper(NewMembersPath(hint), nullptr);
    for (const char* field : {"Zone", "alias"})
        mapper.AddCustomField(field);
    for (int field = 0; field < extraFields; ++field)
        mapper.AddCustomField("f" + std::to_string(field));
    return mapper;
}

TEST(MemberRowWriter, RunsOfEqualFieldsGoInInOrderAsSingleRowsWould)
{
    const std::vector<MemberRecord> members = Members(20);
    SqliteMemberMapper bulk = MapperWithFields("bulk");
    {
        SqliteDatabase::ScopedTransaction transaction(bulk.GetDatabase());
        std::size_t next = 0;
        MemberRowWriter(bulk).InsertAll(ValuesOf(members, next));
        transaction.Commit();
    }
    SqliteMemberMapper single = MapperWithFields("single");
    MemberRowWriter writer(single);
    MemberValues values;
    for (const MemberRecord& member : members) {
        MemberDaemon::ViewMemberRecord(member, values);
        writer.Insert(values);
    }
    const std::vector<std::string> rows = StoredRows(bulk);
    ASSERT_EQ(rows.size(), members.size());
    EXPECT_EQ(rows, StoredRows(single));
    EXPECT_EQ(QueryTexts(bulk, "SELECT email FROM members ORDER BY id LIMIT 1 OFFSET 19;"),
              std::vector<std::string>{"m19@x.org"});
}

// Eighty-one custom fields and the sixteen fixed columns are one more than the statement takes.
TEST(MemberRowWriter, ARowWithMoreValuesThanTheStatementTakesGoesInToo)
{
    SqliteMemberMapper mapper = MapperWithFields("wide", 81);
    std::vector<MemberRecord> members = Members(3);
    for (int field = 0; field < 81; ++field)
        members[1].SetCustomField("f" + std::to_string(field), std::to_string(field));
    ASSERT_GT(members[1].GetCustomFieldMap().size() + MemberDaemon::FixedColumns().size(),
              static_cast<std::size_t>(MemberDaemon::kNewMemberRowColumns));
    std::size_t next = 0;
    MemberRowWriter(mapper).InsertAll(ValuesOf(members, next));
    EXPECT_EQ(QueryTexts(mapper, "SELECT email || ':' || ifnull(_cust_f80, '-') FROM members ORDER BY id;"),
              (std::vector<std::string>{"m0@x.org:-", "m1@x.org:80", "m2@x.org:-"}));
}

TEST(MemberRowWriter, WhatTheSourceThrowsReachesTheCallerAndNothingIsStored)
{
    SqliteMemberMapper mapper = MapperWithFields("throwing");
    const std::vector<MemberRecord> members = Members(10);
    std::size_t next = 0;
    const MemberRowWriter::NextRow rows = ValuesOf(members, next);
    auto failing = [&rows, &next](MemberValues& values) {
        if (next == 5)
            throw std::runtime_error("A pending member's packed record is cut short.");
        return rows(values);
    };
    try {
        SqliteDatabase::ScopedTransaction transaction(mapper.GetDatabase());
        MemberRowWriter(mapper).InsertAll(failing);
        transaction.Commit();
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "A pending member's packed record is cut short.");
    }
    EXPECT_EQ(mapper.Count("l"), 0);
}

// Once another program stored the greatest id the program holds, the rows of a batch would get ids
// past it, which would read as other members: they take the free ids below it instead, in the
// order of the batch, and the id sequence stays at the greatest held id.
TEST(MemberRowWriter, ABatchPastTheGreatestHeldIdTakesTheFreeIdsBelowIt)
{
    SqliteMemberMapper mapper = MapperWithFields("past");
    mapper.GetDatabase().Execute("INSERT INTO members (id, email, owner_id) VALUES (2147483647, "
                                 "'last@x.org', 'other'), (3, 'three@x.org', 'other');");
    const std::vector<MemberRecord> members = Members(4);
    std::size_t next = 0;
    {
        SqliteDatabase::ScopedTransaction transaction(mapper.GetDatabase());
        MemberRowWriter(mapper).InsertAll(ValuesOf(members, next));
        transaction.Commit();
    }
    EXPECT_EQ(QueryTexts(mapper, "SELECT id || ' ' || email FROM members ORDER BY id;"),
              (std::vector<std::string>{"1 m0@x.org", "2 m1@x.org", "3 three@x.org", "4 m2@x.org",
                                        "5 m3@x.org", "2147483647 last@x.org"}));
    EXPECT_EQ(QueryTexts(mapper, "SELECT seq FROM sqlite_sequence WHERE name = 'members';"),
              std::vector<std::string>{"2147483647"});
}

} // namespace
