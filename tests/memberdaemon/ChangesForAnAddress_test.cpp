// Changes made for an address (an unsubscribe or a bounce, a reply, a change of mode, a copy that
// replaces the member, a follow-up moved on) touch a row only where the row's own address gives
// the address's identity when the change is written. In the fixture the program's own connection
// stores gus's row under bob's identity, so the note of own writes vouches for the file and the
// identity alone would take gus's row for bob's: the check of each row is all that keeps it.
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "MemberTestSupport.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::int32_t>;
using MemberDaemon::MemberRecordCollection;
using MemberDaemon::SqliteMemberMapper;
using membertest::MakeMember;
using membertest::NewMembersPath;

const std::string kBob = "bob@example.org";
const std::string kGus = "gus@example.org";

std::int32_t Store(SqliteMemberMapper& mapper, const std::string& email, const std::string& first)
{
    auto record = MakeMember(email, "l", first);
    mapper.Insert(*record, false);
    return record->GetId();
}

// The address, first and last name and whether active; "(no member)" when the row is gone.
std::string Row(SqliteMemberMapper& mapper, std::int32_t id)
{
    const std::unique_ptr<MemberDaemon::MemberRecord> member = mapper.Load(id);
    if (!member)
        return "(no member)";
    return member->GetEmail() + " " + member->GetFirstName() + " " + member->GetLastName() +
           (member->IsActive() ? " active" : " inactive");
}

struct WrongKey {
    std::unique_ptr<SqliteMemberMapper> mapper;
    std::int32_t gus = 0; // the lower id: the first row under bob's identity
    std::int32_t bob = 0;
};

WrongKey StoreGusUnderBobsIdentity()
{
    WrongKey file{std::make_unique<SqliteMemberMapper>(NewMembersPath(), nullptr)};
    file.gus = Store(*file.mapper, kGus, "Gus");
    file.bob = Store(*file.mapper, kBob, "Bob");
    file.mapper->GetDatabase().Execute("UPDATE members SET email_key = '" + kBob +
                                       "' WHERE id = " + std::to_string(file.gus) + ";");
    EXPECT_EQ(file.mapper->FindIdsByEmail("l", kBob), (Ids{file.gus, file.bob}))
        << "the note vouches for the file: the identity alone answers";
    return file;
}

TEST(ChangesForAnAddress, TouchOnlyTheRowsOfTheAddressWhateverTheNoteSays)
{
    const struct {
        const char* name;
        std::function<void(MemberRecordCollection&)> change;
        std::string bob; // bob's row afterwards
    } cases[] = {
        {"an unsubscribe or a bounce",
         [](MemberRecordCollection& list) { list.DeleteChosen(list.LoadMailbox(kBob), {}); },
         "(no member)"},
        {"a reply",
         [](MemberRecordCollection& list) {
             auto member = list.LoadByEmail("BOB@example.org");
             member->SetLastName("Replied");
             list.Update(*member);
         },
         kBob + " Bob Replied active"},
        {"a change of mode",
         [](MemberRecordCollection& list) {
             auto members = list.LoadMailbox(kBob);
             for (const auto& member : members)
                 member->SetActive(false);
             list.UpdateMany(members, {});
         },
         kBob + " Bob  inactive"},
        {"a copy that replaces the member",
         [](MemberRecordCollection& list) {
             list.InsertOrUpdateByEmail({MakeMember(kBob, "l", "Copied")}, false, {});
         },
         kBob + " Copied  active"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testsupport::LogCapture log;
        WrongKey file = StoreGusUnderBobsIdentity();
        MemberRecordCollection list("l", *file.mapper);
        test.change(list);
        EXPECT_EQ(Row(*file.mapper, file.bob), test.bob);
        EXPECT_EQ(Row(*file.mapper, file.gus), kGus + " Gus  active");
        EXPECT_EQ(log.Containing("every member's identity is checked").size(), 1u)
            << testing::PrintToString(log.Taken());
        // gus's row was given its own identity: his own address finds it, bob's no more.
        EXPECT_EQ(file.mapper->FindIdsByEmail("l", kGus), Ids{file.gus});
        EXPECT_THAT(file.mapper->FindIdsByEmail("l", kBob),
                    testing::Not(testing::Contains(file.gus)));
    }
}

// The check is made when the change is written, not when the row was chosen: a row that another
// program gives another address (and that address's identity) meanwhile stays as it is.
TEST(ChangesForAnAddress, ARowGivenAnotherAddressAfterItWasChosenIsLeftAlone)
{
    const std::filesystem::path path = NewMembersPath();
    SqliteMemberMapper mapper(path, nullptr);
    const std::int32_t bob = Store(mapper, kBob, "Bob");
    MemberRecordCollection list("l", mapper);
    const std::vector<MemberDaemon::MemberRecordPointer> chosen = list.LoadMailbox(kBob);
    ASSERT_EQ(chosen.size(), 1u);
    testsupport::CreateDatabaseFromScript("UPDATE members SET email = 'dan@example.org', "
                                          "email_key = 'dan@example.org' WHERE id = " +
                                              std::to_string(bob) + ";",
                                          path);
    chosen.front()->SetLastName("Replied");
    list.Update(*chosen.front());
    EXPECT_TRUE(list.DeleteChosen(chosen, {}).empty());
    EXPECT_EQ(Row(mapper, bob), "dan@example.org Bob  active");
}

} // namespace
