/*
 * Exercises the SQLite store of mailing-list members, from creating and upgrading its file to
 * writes, removals, custom fields and removal signals. Tests open a mapper on a path from
 * NewMembersPath, change rows through it or through raw SQL, and read the outcome back through the
 * mapper, a plain query or a second connection. Raw SQL sets up states that the mapper's own
 * methods would not produce, such as a row without its address key. Triggers and signal handlers
 * record what happens during a call, so the tests can check the order of events as well as the
 * final rows.
 */
#include "memberdaemon/SqliteMemberMapper.h"

#include "MemberTestSupport.h"
#include "memberdaemon/MemberRow.h"

#include "sqlite3x/DatabaseError.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace pt = boost::posix_time;
using MemberDaemon::MemberRecord;
using MemberDaemon::SqliteMemberMapper;
using membertest::CommitWatch;
using membertest::MakeMember;
using membertest::NewMembersPath;
using membertest::QueryTexts;

// Month, day, hour, minute and second all differ (3, 4, 5, 6, 7), so a stored time with two parts
// swapped would not compare equal.
const pt::ptime kSubscribed(boost::gregorian::date(2012, 3, 4), pt::time_duration(5, 6, 7));

std::vector<std::string> IndexNames(SqliteMemberMapper& mapper)
{
    return QueryTexts(mapper, "SELECT name FROM pragma_index_list('members') ORDER BY name;");
}

// Records, through triggers, which columns each UPDATE statement names in its SET list.
void LogUpdatedColumns(SqliteMemberMapper& mapper)
{
    // Call this after the custom fields have been added: a column that appears later gets no
    // trigger, and its updates would go unrecorded.
    SqliteDatabase& database = mapper.GetDatabase();
    database.Execute("CREATE TABLE updated (name TEXT);");
    // Passing false leaves out the id column, so the log covers the 17 other fixed columns and the
    // custom ones.
    for (const std::string& column : mapper.GetColumnNames(false)) {
        // The backticks are needed because the name of a custom column may hold characters such as
        // a space or a hyphen that a bare SQL identifier cannot.
        database.Execute("CREATE TRIGGER `log_" + column + "` AFTER UPDATE OF `" + column +
                         "` ON members BEGIN INSERT INTO updated VALUES ('" + column + "'); END;");
    }
}

// The log is not emptied between calls, so each result also contains the columns of earlier
// updates in the same test.
std::vector<std::string> UpdatedColumns(SqliteMemberMapper& mapper)
{
    return QueryTexts(mapper, "SELECT name FROM updated ORDER BY name;");
}

// The rows of another connection's view: what has been committed.
int CommittedRowCount(const std::filesystem::path& path)
{
    // A separate connection does not see the uncommitted changes of the mapper's connection, so a
    // count taken inside a signal handler tells whether the removal has been committed by then.
    sqlite3* connection = nullptr;
    sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "SELECT COUNT(*) FROM members;", -1, &statement, nullptr);
    // If the file cannot be opened or the query cannot be prepared, the step returns no row and
    // the count becomes -1, which cannot pass for an empty table.
    int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    // The statement must go first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return count;
}

TEST(SqliteMemberMapper, ANewFileGetsTheTableBothIndexesAndVersionTwo)
{
    auto path = NewMembersPath();
    // The null second argument means that no signals object listens; the tests about removals pass
    // one.
    SqliteMemberMapper mapper(path, nullptr);
    EXPECT_EQ(mapper.GetDatabase().GetConnection()->getuserversion(), 2);
    const std::vector<std::string> expected{"members_by_owner_id",
                                            "members_by_owner_id_email_key"};
    EXPECT_EQ(IndexNames(mapper), expected);
    std::vector<std::string> columns = mapper.GetColumnNames(true);
    // The size is asserted before the access by position below, because columns[16] would be out
    // of range in a shorter list.
    ASSERT_EQ(columns.size(), 18u);
    EXPECT_EQ(columns.front(), "id");
    EXPECT_EQ(columns[16], "owner_id");
    EXPECT_EQ(columns.back(), "email_key");
    EXPECT_EQ(mapper.GetColumnNames(false).size(), 17u);

    // A file of version 2 is used as it stands, even when the user dropped an index.
    mapper.GetDatabase().Execute("DROP INDEX members_by_owner_id;");
    SqliteMemberMapper again(path, nullptr);
    // Two indexes minus the dropped one leaves one; a count of 2 would mean that opening the file
    // had created it again.
    EXPECT_EQ(IndexNames(again).size(), 1u);
}

// Every way a row is written stores the identity of its address beside it, and a changed
// address changes it: a lookup by another spelling finds the row whichever way it came.
TEST(SqliteMemberMapper, EveryWriteStoresTheIdentityOfTheAddress)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    // The custom field makes the bulk insert carry an extra column and gives RemoveCustomField
    // something to remove at the end.
    mapper.AddCustomField("Zone");
    auto inserted = MakeMember("a@BÜCHER.example", "l");
    mapper.Insert(*inserted, false);
    auto bulk = MakeMember("b@Bücher.example", "l");
    bulk->SetCustomField("Zone", "z");
    mapper.InsertMany({bulk}, {});
    // This spelling uses a plain U followed by the combining diaeresis instead of the single
    // letter Ü. The literal is split because C is a hex digit and would otherwise be read as part
    // of the escape before it.
    MemberRecord withId = *MakeMember("c@BU\xCC\x88" "CHER.example", "l");
    withId.SetId(500);
    ASSERT_TRUE(mapper.InsertWithId(withId));
    auto changed = MakeMember("old@example.org", "l");
    mapper.Insert(*changed, false);
    changed->SetEmail("d@bÜcher.EXAMPLE");
    mapper.Update(*changed);
    auto replaced = MakeMember("e@XN--BCHER-KVA.example", "l");
    mapper.InsertOrUpdate(*replaced, false);
    // The copy runs after all five writes, so the second list must end up with the same five
    // identities.
    mapper.CopyMembers("l", "copy", [] {});
    // Removing a column comes last, so the lookups below also show that the keys survive that
    // change of the table.
    mapper.RemoveCustomField("Zone");

    // Each of the five addresses was written with another spelling of the same domain, and one
    // lookup form must find exactly one row for each in both lists.
    for (const std::string owner : {"l", "copy"}) {
        SCOPED_TRACE(owner);
        for (const char* local : {"a", "b", "c", "d", "e"})
            EXPECT_EQ(mapper.FindIdsByEmail(owner, local + std::string("@xn--bcher-kva.example")).size(),
                      1u)
                << local;
        // The former address must no longer match, which would happen if Update had left the old
        // key in place.
        EXPECT_TRUE(mapper.FindIdsByEmail(owner, "old@example.org").empty());
    }
    // Only the key is normalised; the address itself keeps the spelling it was given. Inserts
    // after id 500 get higher ids, so the order by id is still the order of writing.
    EXPECT_EQ(QueryTexts(mapper, "SELECT email FROM members WHERE owner_id = 'l' ORDER BY id;"),
              (std::vector<std::string>{"a@BÜCHER.example", "b@Bücher.example",
                                        "c@BU\xCC\x88" "CHER.example", "d@bÜcher.EXAMPLE",
                                        "e@XN--BCHER-KVA.example"}));
}

// A file of version 1 (here made by that version's statements) gets the identities of its
// addresses and the new index in place of the old one; its rows and ids stay as they were.
TEST(SqliteMemberMapper, AFileOfVersionOneGetsTheIdentitiesOfItsAddresses)
{
    const std::filesystem::path path = NewMembersPath();
    {
        // The inner scope ends this object before the mapper opens the file, so the mapper meets
        // the old layout as a finished file.
        SqliteDatabase old(path);
        old.Execute("CREATE TABLE members (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT, first "
                    "TEXT, middle TEXT, last TEXT, notes TEXT, is_active INTEGER default 1, "
                    "current_fup_id TEXT, last_reply_at DATETIME, opt_in_headers TEXT, "
                    "subscribed_at DATETIME, current_fup_at DATETIME, current_fup_status INTEGER "
                    "DEFAULT 0, is_fup_stopped INTEGER DEFAULT 0, last_sent_fup_id TEXT, "
                    "last_sent_fup_at DATETIME, owner_id TEXT);");
        old.Execute("CREATE INDEX members_by_owner_id ON members (owner_id);");
        // NOCASE folds only the ASCII letters, so this index could not match BÜCHER with bücher;
        // the key column takes over that task.
        old.Execute("CREATE INDEX members_by_owner_id_email_nocase_and ON members (owner_id, email "
                    "COLLATE NOCASE);");
        old.Execute("ALTER TABLE members ADD COLUMN `_cust_Zone` TEXT;");
        // Ids 7 and 9 leave gaps, so an upgrade that numbered the rows anew would be noticed. The
        // second row has NULL in the custom field.
        old.Execute("INSERT INTO members (id, email, owner_id, `_cust_Zone`) VALUES (7, "
                    "'Dora@BÜCHER.example', 'l', 'z'), (9, 'x@example.org', 'l', NULL);");
        // The version is set by hand because it tells the mapper which layout it is opening.
        old.Execute("PRAGMA user_version=1;");
    }
    SqliteMemberMapper mapper(path, nullptr);
    EXPECT_EQ(mapper.GetDatabase().GetConnection()->getuserversion(), 2);
    // The list is complete, so it proves both that the key index was added and that the NOCASE
    // index is gone.
    EXPECT_EQ(IndexNames(mapper), (std::vector<std::string>{"members_by_owner_id",
                                                            "members_by_owner_id_email_key"}));
    EXPECT_EQ(mapper.GetCustomFieldNames(), std::vector<std::string>{"Zone"});
    // Matching the old row takes both the lower-cased local part and the converted domain, neither
    // of which the old file stored.
    EXPECT_EQ(mapper.FindIdsByEmail("l", "dora@xn--bcher-kva.example"), std::vector<std::int32_t>{7});
    EXPECT_EQ(mapper.FindIdsByEmail("l", "X@example.org"), std::vector<std::int32_t>{9});
    // The upgrade adds the key beside the address and leaves the address text as the user wrote
    // it.
    EXPECT_EQ(mapper.Load(7)->GetEmail(), "Dora@BÜCHER.example");
    EXPECT_EQ(mapper.Load(7)->GetCustomField("Zone"), "z");
}

// Rows that another program wrote into a file of this version without the identity (in a list,
// in none) get it when the file is next opened, so an address finds them; the rest stay as they
// were, and a file without such rows is not written to.
TEST(SqliteMemberMapper, RowsStoredWithoutTheirIdentityGetItWhenTheFileIsOpened)
{
    const std::filesystem::path path = NewMembersPath();
    {
        SqliteMemberMapper written(path, nullptr);
        // As the first row of a new file this one gets id 1, which the UPDATE below relies on.
        written.Insert(*MakeMember("kept@example.org", "l"), false);
        // Plain SQL bypasses the mapper and leaves email_key NULL. The three rows cover the same
        // list, another list and no list at all.
        written.GetDatabase().Execute(
            "INSERT INTO members (id, email, owner_id) VALUES (7, 'Dora@BÜCHER.example', 'l'), "
            "(8, 'Eve@Example.org', 'm'), (9, 'x@example.org', NULL);");
        // This key is present but does not belong to the address. It must outlive the reopening,
        // which shows that only missing keys are filled in.
        written.GetDatabase().Execute("UPDATE members SET email_key = 'changed' WHERE id = 1;");
        // Confirms the starting point: without a key the row cannot be found by its address while
        // the file stays open.
        EXPECT_TRUE(written.FindIdsByEmail("l", "dora@bücher.example").empty());
        written.Close();
    }
    SqliteMemberMapper opened(path, nullptr);
    EXPECT_EQ(opened.FindIdsByEmail("l", "dora@xn--bcher-kva.example"), std::vector<std::int32_t>{7});
    EXPECT_EQ(opened.FindIdsByEmail("m", "eve@example.org"), std::vector<std::int32_t>{8});
    // In SQL, joining text with NULL gives NULL, so a row still lacking its key would not produce
    // the expected text.
    EXPECT_EQ(QueryTexts(opened, "SELECT email || ' ' || email_key FROM members ORDER BY id;"),
              (std::vector<std::string>{"kept@example.org changed",
                                        "Dora@BÜCHER.example dora@xn--bcher-kva.example",
                                        "Eve@Example.org eve@example.org",
                                        "x@example.org x@example.org"}));

    opened.Close();
    // The watch starts after the filling mapper has closed and before the next one opens, so it
    // observes only an opening that has nothing left to fill in.
    CommitWatch watch(path);
    SqliteMemberMapper again(path, nullptr);
    again.Close();
    EXPECT_FALSE(watch.SawCommit());
}

TEST(SqliteMemberMapper, EveryFieldSurvivesInsertAndLoad)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    // The column has to exist before a record with a value for it is inserted; otherwise the
    // insert throws.
    mapper.AddCustomField("Phone");
    MemberRecord record;
    record.SetOwnerId("list-1");
    record.SetEmail("Zoë@Example.com");
    record.SetFirstName("Zoë");
    record.SetMiddleName("O'Neil");
    record.SetLastName("Ünal");
    record.SetNotes("line 1\nline 2");
    record.SetActive(false);
    record.SetCurrentFollowUpId("fup-2");
    record.SetLastReplyAt(kSubscribed + pt::hours(1));
    record.SetSubscribedAt(kSubscribed);
    // One time is deliberately left unset, to check that it comes back as unset and not as some
    // date.
    record.SetCurrentFollowUpAt(pt::ptime(pt::not_a_date_time));
    record.SetCurrentFollowUpStatus(-7);
    record.SetFollowUpStopped(true);
    record.SetOptInHeaders("From: zoe@example.com\nSubject: join");
    record.SetLastSentFollowUpId("fup-1");
    record.SetLastSentFollowUpAt(kSubscribed + pt::hours(2));
    record.SetCustomField("Phone", "+49 30 1234");
    mapper.Insert(record, false);
    // Insert writes the new id back into the record it was given and clears its modified flag.
    EXPECT_GT(record.GetId(), 0);
    EXPECT_FALSE(record.IsModified());

    std::unique_ptr<MemberRecord> loaded = mapper.Load(record.GetId());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->IsModified());
    EXPECT_EQ(loaded->GetId(), record.GetId());
    EXPECT_EQ(loaded->GetOwnerId(), "list-1");
    EXPECT_EQ(loaded->GetEmail(), "Zoë@Example.com");
    // Checks the three name parts at once, joined by single spaces.
    EXPECT_EQ(loaded->GetFullName(), "Zoë O'Neil Ünal");
    EXPECT_EQ(loaded->GetNotes(), "line 1\nline 2");
    EXPECT_FALSE(loaded->IsActive());
    EXPECT_EQ(loaded->GetCurrentFollowUpId(), "fup-2");
    EXPECT_EQ(loaded->GetLastReplyAt(), kSubscribed + pt::hours(1));
    EXPECT_EQ(loaded->GetSubscribedAt(), kSubscribed);
    EXPECT_TRUE(loaded->GetCurrentFollowUpAt().is_not_a_date_time());
    EXPECT_EQ(loaded->GetCurrentFollowUpStatus(), -7);
    EXPECT_TRUE(loaded->IsFollowUpStopped());
    EXPECT_EQ(loaded->GetOptInHeaders(), "From: zoe@example.com\nSubject: join");
    EXPECT_EQ(loaded->GetLastSentFollowUpId(), "fup-1");
    EXPECT_EQ(loaded->GetLastSentFollowUpAt(), kSubscribed + pt::hours(2));
    EXPECT_EQ(loaded->GetCustomField("Phone"), "+49 30 1234");

    // Flags and the status are stored as integers; an unset time as the empty text.
    EXPECT_EQ(QueryTexts(mapper, "SELECT typeof(is_active) || typeof(current_fup_status) || "
                                 "quote(current_fup_at) FROM members;"),
              std::vector<std::string>{"integerinteger''"});
    // The table holds a single row, so the next id is unused; Load answers with a null pointer and
    // does not throw.
    EXPECT_EQ(mapper.Load(record.GetId() + 1), nullptr);
}

TEST(SqliteMemberMapper, NullsReadAsEmptyTextZeroAndNotSet)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    mapper.AddCustomField("City");
    // The explicit NULL bypasses the column's default, and the columns not named here are left to
    // theirs, which is NULL for the text and time columns.
    mapper.GetDatabase().Execute("INSERT INTO members (owner_id, is_active) VALUES ('l', NULL);");
    std::unique_ptr<MemberRecord> loaded = mapper.Load(1);
    ASSERT_TRUE(loaded);
    // A missing address is the exception among the texts: it loads as this prompt instead of as
    // empty text.
    EXPECT_EQ(loaded->GetEmail(), "Enter an email here");
    EXPECT_EQ(loaded->GetFirstName(), "");
    EXPECT_FALSE(loaded->IsActive());
    EXPECT_TRUE(loaded->GetSubscribedAt().is_not_a_date_time());
    EXPECT_EQ(loaded->GetCustomField("City"), "");
    // The custom field is present in the record although its value is NULL, so a stored field can
    // be told from one that does not exist.
    EXPECT_EQ(loaded->GetCustomFields().size(), 1u);
}

TEST(SqliteMemberMapper, InsertStampsTheSubscriptionOnlyWhenAsked)
{
    const pt::ptime now(boost::gregorian::date(2024, 5, 6), pt::time_duration(7, 8, 9));
    // While the clock is fixed the stamp can be compared exactly; it has to be in place before the
    // insert that asks for the time.
    membertest::FixedClock clock(now);
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    auto stamped = MakeMember("a@example.com", "l");
    stamped->SetSubscribedAt(kSubscribed);
    // Both records carry the same preset time. With true the current time replaces it, with false
    // it is stored as given.
    mapper.Insert(*stamped, true);
    auto unstamped = MakeMember("b@example.com", "l");
    unstamped->SetSubscribedAt(kSubscribed);
    mapper.Insert(*unstamped, false);
    EXPECT_EQ(mapper.Load(stamped->GetId())->GetSubscribedAt(), now);
    EXPECT_EQ(mapper.Load(unstamped->GetId())->GetSubscribedAt(), kSubscribed);
}

TEST(SqliteMemberMapper, InsertOfAFieldWithoutColumnFailsAndWritesNothing)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    auto record = MakeMember("a@example.com", "l");
    record->SetCustomField("Missing", "x");
    // The valid member comes first in the batch, yet the count afterwards is 0: one bad record
    // keeps the whole batch out of the table.
    EXPECT_THROW(mapper.InsertMany({MakeMember("b@example.com", "l"), record}, {}),
                 sqlite3x::database_error);
    EXPECT_EQ(mapper.Count("l"), 0);
    // The record that failed still counts as modified, so its unsaved state is not lost from view.
    EXPECT_TRUE(record->IsModified());
}

TEST(SqliteMemberMapper, UpdateWritesOnlyTheColumnsThatChanged)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    mapper.AddCustomField("Phone");
    mapper.AddCustomField("City");
    auto record = MakeMember("a@example.com", "l", "Ann");
    record->SetCustomField("Phone", "123");
    record->SetCustomField("City", "Oslo");
    mapper.Insert(*record, false);
    // The triggers are installed after the insert and after both custom columns exist, so the log
    // starts empty and covers every column but the id.
    LogUpdatedColumns(mapper);

    mapper.Update(*record);      // not modified
    record->SetFirstName("Ann"); // modified, but equal to the row
    mapper.Update(*record);
    EXPECT_TRUE(UpdatedColumns(mapper).empty());
    // Update found nothing to write and left the flag set; below, it is cleared once a column has
    // really been written.
    EXPECT_TRUE(record->IsModified());

    record->SetFirstName("Anna");
    mapper.Update(*record);
    EXPECT_EQ(UpdatedColumns(mapper), std::vector<std::string>{"first"});
    EXPECT_FALSE(record->IsModified());
    EXPECT_EQ(mapper.Load(record->GetId())->GetFirstName(), "Anna");

    // A record without a value for a stored custom field empties it; a field without a column
    // is not written.
    std::unique_ptr<MemberRecord> partial = mapper.Load(record->GetId());
    // This record is built from scratch, so whatever it does not set must be compared with the
    // stored row by its default value.
    MemberRecord rewritten;
    rewritten.SetId(partial->GetId());
    rewritten.SetOwnerId("l");
    rewritten.SetEmail("a@example.com");
    rewritten.SetFirstName("Anna");
    // The two times are taken over from the stored row; if they differed, their columns would be
    // updated too and appear in the log.
    rewritten.SetLastReplyAt(partial->GetLastReplyAt());
    rewritten.SetSubscribedAt(partial->GetSubscribedAt());
    rewritten.SetCustomField("City", "Oslo");
    rewritten.SetCustomField("NoColumn", "x");
    mapper.Update(rewritten);
    // The entry for first is left from the earlier update; only _cust_Phone is new. City is equal
    // to the stored value, and NoColumn neither shows up nor causes an error.
    EXPECT_EQ(UpdatedColumns(mapper), (std::vector<std::string>{"_cust_Phone", "first"}));
    std::unique_ptr<MemberRecord> stored = mapper.Load(record->GetId());
    EXPECT_EQ(stored->GetCustomField("Phone"), "");
    EXPECT_EQ(stored->GetCustomField("City"), "Oslo");
}

TEST(SqliteMemberMapper, UpdateOfAMemberNoLongerStoredWritesNothing)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    auto record = MakeMember("a@example.com", "l");
    mapper.Insert(*record, false);
    mapper.Delete(record->GetId());
    record->SetFirstName("Ann");
    // A vanished row is no error for Update. It does not insert the member again either, and the
    // modified flag stays set because nothing was stored.
    EXPECT_NO_THROW(mapper.Update(*record));
    EXPECT_EQ(mapper.Count("l"), 0);
    EXPECT_TRUE(record->IsModified());
}

TEST(SqliteMemberMapper, InsertOrUpdateMatchesTheAddressWithoutCase)
{
    DataChangeSignals signals;
    std::vector<std::string> removed;
    signals.MemberRemoved.connect(
        [&](const std::string& email, const std::string&) { removed.push_back(email); });
    SqliteMemberMapper mapper(NewMembersPath(), &signals);
    auto first = MakeMember("Ann@Example.COM", "l", "first");
    auto second = MakeMember("ANN@example.com", "l", "second");
    auto otherList = MakeMember("ann@example.com", "m", "other list");
    // InsertMany does not merge equal addresses, so list l now holds the same address twice and
    // list m once.
    mapper.InsertMany({first, second, otherList}, {});

    auto incoming = MakeMember("ann@EXAMPLE.com", "l", "Ann");
    auto newcomer = MakeMember("bob@example.com", "l", "Bob");
    // The incoming member matches both rows of list l. It takes over the first and the second is
    // deleted, while the unknown address is added, which leaves two ids in the list.
    mapper.InsertOrUpdateByEmail({incoming, newcomer}, false, {});
    EXPECT_EQ(incoming->GetId(), first->GetId());
    EXPECT_EQ(mapper.GetIds("l"), (std::vector<std::int32_t>{first->GetId(), newcomer->GetId()}));
    EXPECT_EQ(mapper.Load(first->GetId())->GetFirstName(), "Ann");
    // The stored spelling follows the incoming record, although the match ignored case.
    EXPECT_EQ(mapper.Load(first->GetId())->GetEmail(), "ann@EXAMPLE.com");
    // The same address on another list is a different member and must not be touched.
    EXPECT_EQ(mapper.Load(otherList->GetId())->GetFirstName(), "other list");
    // The address is still on the list, so its pending mail must not be dropped.
    EXPECT_TRUE(removed.empty());
}

TEST(SqliteMemberMapper, InsertWithIdUsesAFreeIdAndRefusesATakenOne)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    auto stored = MakeMember("a@example.com", "l");
    mapper.Insert(*stored, false);

    auto clash = MakeMember("b@example.com", "l");
    clash->SetId(stored->GetId());
    // A taken id is reported by the return value and not by an exception, and the row that owns it
    // keeps its data.
    EXPECT_FALSE(mapper.InsertWithId(*clash));
    EXPECT_EQ(mapper.Count("l"), 1);
    EXPECT_EQ(mapper.Load(stored->GetId())->GetEmail(), "a@example.com");

    auto returning = MakeMember("c@example.com", "l");
    // An id far above the stored one is accepted as it is; the test does not depend on ids being
    // consecutive.
    returning->SetId(500);
    EXPECT_TRUE(mapper.InsertWithId(*returning));
    EXPECT_EQ(returning->GetId(), 500);
    EXPECT_FALSE(returning->IsModified());
    EXPECT_EQ(mapper.Load(500)->GetEmail(), "c@example.com");
    EXPECT_EQ(mapper.Count("l"), 2);
}

TEST(SqliteMemberMapper, DeleteAnnouncesTheMemberOnceItIsGone)
{
    DataChangeSignals signals;
    SqliteMemberMapper mapper(NewMembersPath(), &signals);
    auto record = MakeMember("a@example.com", "list-1");
    mapper.Insert(*record, false);
    std::vector<std::string> heard;
    signals.MemberRemoved.connect([&](const std::string& email, const std::string& owner) {
        heard.push_back(email + "|" + owner);
        // Runs while the signal is being delivered: a listener that looks at the file itself must
        // already find the member gone.
        EXPECT_EQ(CommittedRowCount(mapper.GetDatabasePath()), 0);
    });
    // An id that is not stored deletes nothing and so must not be announced.
    mapper.Delete(record->GetId() + 1);
    EXPECT_TRUE(heard.empty());
    mapper.Delete(record->GetId());
    EXPECT_EQ(heard, std::vector<std::string>{"a@example.com|list-1"});
}

TEST(SqliteMemberMapper, DeleteManyReportsProgressAndAnnouncesAfterTheCommit)
{
    DataChangeSignals signals;
    SqliteMemberMapper mapper(NewMembersPath(), &signals);
    std::vector<MemberDaemon::MemberRecordPointer> records;
    for (int index = 0; index < 200; ++index)
        records.push_back(MakeMember("m" + std::to_string(index) + "@example.com", "l"));
    mapper.InsertMany(records, {});
    std::vector<std::int32_t> ids = mapper.GetIds("l");
    // These 50 ids match no row. Together with the 200 stored ones the call receives 250 ids.
    for (int missing = 0; missing < 50; ++missing)
        ids.push_back(100000 + missing);

    std::vector<std::string> events;
    signals.BeginRemoveMembers.connect([&] { events.push_back("begin"); });
    signals.MemberRemoved.connect([&](const std::string&, const std::string&) {
        // Consecutive removals are folded into one entry, so the list shows the phases and not 200
        // repeats. Reading the last entry relies on begin having been recorded first.
        if (events.back() != "removed")
            events.push_back("removed");
        // Every announcement, including the first, must find the table empty, so the whole batch
        // is committed before any of them is sent.
        EXPECT_EQ(CommittedRowCount(mapper.GetDatabasePath()), 0);
    });
    signals.EndRemoveMembers.connect([&](const DataChangeSignals::ProgressFunction& progress) {
        events.push_back("end");
        // Listeners of the end signal receive a function for reporting progress, and it must be
        // callable here.
        ASSERT_TRUE(progress);
        progress();
    });
    int removedCount = 0;
    signals.MemberRemoved.connect([&](const std::string&, const std::string&) { ++removedCount; });
    std::vector<int> steps;
    mapper.DeleteMany(ids, [&](int count) { steps.push_back(count); });
    // Progress counts the ids handled, in blocks of up to 100 and including those without a row:
    // 250 ids give 100, 100 and 50.
    EXPECT_EQ(steps, (std::vector<int>{100, 100, 50}));
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "removed", "end"}));
    // Only members that existed are announced, so the 50 unknown ids do not add to the count.
    EXPECT_EQ(removedCount, 200);
}

TEST(SqliteMemberMapper, AFailedDeleteManyRemovesNothingAndStillEndsTheBatch)
{
    DataChangeSignals signals;
    SqliteMemberMapper mapper(NewMembersPath(), &signals);
    mapper.InsertMany({MakeMember("a@example.com", "l"), MakeMember("keep@example.com", "l")}, {});
    // The trigger makes SQLite refuse one of the two deletions, so the batch fails although the
    // other row could be removed.
    mapper.GetDatabase().Execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON members WHEN old.email = 'keep@example.com' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    int removed = 0;
    int ended = 0;
    signals.MemberRemoved.connect([&](const std::string&, const std::string&) { ++removed; });
    signals.EndRemoveMembers.connect([&](const DataChangeSignals::ProgressFunction&) { ++ended; });
    EXPECT_THROW(mapper.DeleteMany(mapper.GetIds("l"), {}), sqlite3x::database_error);
    // Nothing was committed, so nothing may be announced; the end signal still comes once, so a
    // listener that reacted to the begin can finish.
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(mapper.Count("l"), 2);
}

TEST(SqliteMemberMapper, InsideTheCallersTransactionRemovalsAreAnnouncedOnlyByItsCommit)
{
    DataChangeSignals signals;
    SqliteMemberMapper mapper(NewMembersPath(), &signals);
    mapper.InsertMany({MakeMember("a@example.com", "l"), MakeMember("b@example.com", "l")}, {});
    int removed = 0;
    int ended = 0;
    signals.MemberRemoved.connect([&](const std::string&, const std::string&) { ++removed; });
    signals.EndRemoveMembers.connect([&](const DataChangeSignals::ProgressFunction&) { ++ended; });
    auto ids = mapper.GetIds("l");

    {
        // Without a call to Commit this object rolls back when its scope ends, which is what the
        // first block relies on.
        SqliteDatabase::ScopedTransaction outer(mapper.GetDatabase());
        mapper.DeleteMany({ids[0]}, {});
        mapper.Delete(ids[1]);
        EXPECT_EQ(removed, 0) << "nothing is stored until the caller commits";
        // The end of the batch is held back as well, until the outer transaction is decided.
        EXPECT_EQ(ended, 0);
    } // rolled back
    EXPECT_EQ(removed, 0);
    // The rollback discards both removals but not the end of the batch. Only DeleteMany sends that
    // signal; the single Delete adds none.
    EXPECT_EQ(ended, 1) << "the batch still ends";
    EXPECT_EQ(mapper.Count("l"), 2);

    {
        SqliteDatabase::ScopedTransaction outer(mapper.GetDatabase());
        mapper.DeleteMany({ids[0]}, {});
        mapper.Delete(ids[1]);
        EXPECT_EQ(removed, 0);
        outer.Commit();
    }
    EXPECT_EQ(removed, 2);
    // The counters run on from the first block: one end from the rolled-back batch and one from
    // the committed batch.
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(mapper.Count("l"), 0);
}

// A removal inside a plain BEGIN ... COMMIT was announced only during some later, unrelated
// write; it is announced at its commit, and not at all when it is rolled back.
TEST(SqliteMemberMapper, ARemovalInsideAPlainTransactionIsAnnouncedAtItsCommit)
{
    DataChangeSignals signals;
    std::vector<std::string> heard;
    signals.MemberRemoved.connect(
        [&](const std::string& email, const std::string&) { heard.push_back(email); });
    SqliteMemberMapper mapper(NewMembersPath(), &signals);
    mapper.InsertMany({MakeMember("a@x.org", "l"), MakeMember("b@x.org", "l")}, {});
    std::vector<std::int32_t> ids = mapper.GetIds("l");
    SqliteDatabase& database = mapper.GetDatabase();

    // This transaction is started by plain SQL and not by ScopedTransaction, so the mapper has to
    // notice its commit or rollback without the help of that class.
    database.Execute("BEGIN;");
    mapper.Delete(ids[0]);
    EXPECT_TRUE(heard.empty());
    database.Execute("COMMIT;");
    EXPECT_EQ(heard, std::vector<std::string>{"a@x.org"});

    database.Execute("BEGIN;");
    mapper.Delete(ids[1]);
    database.Execute("ROLLBACK;");
    mapper.Insert(*MakeMember("c@x.org", "l"), false);
    EXPECT_EQ(heard, std::vector<std::string>{"a@x.org"});
    // Only a is gone: b came back with the rollback and c was added.
    EXPECT_EQ(mapper.Count("l"), 2);
}

// The bulk insert binds numbers, date-times and texts column by column; the row it stores is the
// row that the texts of MakeColumnValues store (InsertWithId), value and type alike.
TEST(SqliteMemberMapper, BulkInsertStoresTheRowOfTheColumnValues)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    for (const char* field : {"Zone", "Phone", "alias"})
        mapper.AddCustomField(field);
    auto member = MakeMember("a@x.org", "l", "Ann");
    // The three fields hold different values, so a value bound to the wrong column would make the
    // two rows differ.
    member->SetCustomField("Zone", "z");
    member->SetCustomField("Phone", "123");
    member->SetCustomField("alias", "an");
    member->SetSubscribedAt(boost::posix_time::time_from_string("2021-03-04 05:06:07"));
    member->SetCurrentFollowUpStatus(-7);
    member->SetFollowUpStopped(true);
    member->SetActive(false);
    // The copy is taken before the insert, so both ways of writing start from the same values.
    MemberDaemon::MemberRecord copy = *member;
    mapper.InsertMany({member}, {});
    // Adding 100 gives an id that is free in this small table, so InsertWithId does not refuse it.
    copy.SetId(member->GetId() + 100);
    ASSERT_TRUE(mapper.InsertWithId(copy));

    std::string columns;
    // Builds one SQL expression that joins type and quoted value of each column. For a status of
    // -7 it yields integer-7. quote turns NULL into the text NULL, so an unset column does not
    // blank the whole row.
    for (const auto& [column, value] : MemberDaemon::MakeColumnValues(copy))
        columns += (columns.empty() ? "" : " || '|' || ") + std::string("typeof(`") + column +
                   "`) || quote(`" + column + "`)";
    const std::vector<std::string> rows =
        QueryTexts(mapper, "SELECT " + columns + " FROM members ORDER BY id;");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], rows[1]);
    // Comparing the rows with each other would not notice the same mistake in both, so two columns
    // are also checked against known values.
    EXPECT_NE(rows[0].find("integer-7|"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("text'2021-03-04 05:06:07'"), std::string::npos) << rows[0];
}

TEST(SqliteMemberMapper, DeleteAllRemovesOneListSilently)
{
    DataChangeSignals signals;
    int heard = 0;
    signals.MemberRemoved.connect([&](const std::string&, const std::string&) { ++heard; });
    SqliteMemberMapper mapper(NewMembersPath(), &signals);
    mapper.InsertMany(
        {MakeMember("a@x.org", "l"), MakeMember("b@x.org", "l"), MakeMember("c@x.org", "m")}, {});
    // Unlike Delete and DeleteMany, emptying a list sends no MemberRemoved signal; the other list
    // keeps its member.
    mapper.DeleteAll("l");
    EXPECT_EQ(mapper.Count("l"), 0);
    EXPECT_EQ(mapper.Count("m"), 1);
    EXPECT_EQ(heard, 0);
}

TEST(SqliteMemberMapper, CustomFieldNamesFollowTheRules)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    struct Case {
        std::string name;
        const char* error; // null: accepted
    };
    // The order matters: phone and PHONE are refused because Phone has been accepted before them.
    // owner_id is accepted because a custom column carries the _cust_ prefix and so does not
    // collide with the fixed column.
    const Case cases[] = {
        {"Phone", nullptr},
        {"phone", "There's already a field with that name."},
        {"PHONE", "There's already a field with that name."},
        {"first-name", nullptr},
        {"-lead-and-trail-", nullptr},
        {"Home town", nullptr},
        {"Straße", nullptr},
        {"a'b\"c;) DROP TABLE members; --x", "Invalid character(s) used."},
        {"two--hyphens", "Invalid character(s) used."},
        {"back`tick", "Invalid character(s) used."},
        {"", "Invalid character(s) used."},
        {"owner_id", nullptr},
    };
    for (const Case& test : cases) {
        if (!test.error) {
            EXPECT_NO_THROW(mapper.AddCustomField(test.name)) << test.name;
            continue;
        }
        try {
            mapper.AddCustomField(test.name);
            // Reached only when the name was accepted without an exception, so a rule that has
            // stopped working is reported with the name concerned.
            ADD_FAILURE() << "accepted '" << test.name << "'";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), test.error) << test.name;
        }
    }
    const std::vector<std::string> expected{"Phone",     "first-name", "-lead-and-trail-",
                                            "Home town", "Straße",     "owner_id"};
    // The names come back in the order they were added and with the spelling they were given; the
    // refused ones left no column behind.
    EXPECT_EQ(mapper.GetCustomFieldNames(), expected);
    EXPECT_TRUE(mapper.HasCustomField("HOME TOWN"));
    // The search ignores case but compares the whole name, so the first word of Home town does not
    // match.
    EXPECT_FALSE(mapper.HasCustomField("Home"));
    // Six accepted names add six columns to the 18 fixed ones, which makes 24.
    EXPECT_EQ(mapper.GetColumnNames(true).size(), 18u + expected.size());
}

TEST(SqliteMemberMapper, RemovingAFieldKeepsIdsDataIndexesAndTheIdSequence)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    for (const char* name : {"Phone", "City", "Zip"})
        mapper.AddCustomField(name);
    std::vector<MemberDaemon::MemberRecordPointer> records;
    for (int index = 0; index < 5; ++index) {
        auto record = MakeMember("m" + std::to_string(index) + "@example.com", "l");
        record->SetCustomField("Phone", "p" + std::to_string(index));
        record->SetCustomField("City", "c" + std::to_string(index));
        record->SetCustomField("Zip", "z" + std::to_string(index));
        records.push_back(record);
    }
    mapper.InsertMany(records, {});
    // Deleting the newest member leaves the id sequence one ahead of the rows, a difference that
    // the last check of this test needs.
    mapper.Delete(records.back()->GetId()); // the highest id is not handed out again
    std::vector<std::string> indexesBefore = IndexNames(mapper);

    // An unknown field name is ignored and does not throw, while phone on the next line removes
    // Phone because names match without regard to case.
    mapper.RemoveCustomField("Nothing");
    mapper.RemoveCustomField("phone");
    EXPECT_EQ(mapper.GetCustomFieldNames(), (std::vector<std::string>{"City", "Zip"}));
    EXPECT_EQ(IndexNames(mapper), indexesBefore);
    // No table or index with this name may be left in the schema after the removal.
    EXPECT_EQ(QueryTexts(mapper, "SELECT name FROM sqlite_master WHERE name = 'members_';"),
              std::vector<std::string>{});
    // The loop stops one short of the end because the last record was deleted above.
    for (std::size_t index = 0; index + 1 < records.size(); ++index) {
        std::unique_ptr<MemberRecord> loaded = mapper.Load(records[index]->GetId());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetEmail(), records[index]->GetEmail());
        EXPECT_EQ(loaded->GetCustomField("City"), "c" + std::to_string(index));
        EXPECT_EQ(loaded->GetCustomField("Zip"), "z" + std::to_string(index));
        EXPECT_EQ(loaded->GetCustomFields().size(), 2u);
    }
    auto next = MakeMember("next@example.com", "l");
    mapper.Insert(*next, false);
    // The five members had ids 1 to 5. If the sequence were lost with the column, the new member
    // would get 5 again and could be taken for the deleted one.
    EXPECT_EQ(next->GetId(), records.back()->GetId() + 1);
}

TEST(SqliteMemberMapper, CopiesAndOtherSpellingsOfThePathShareOneDatabase)
{
    auto path = NewMembersPath();
    SqliteMemberMapper mapper(path, nullptr);
    SqliteMemberMapper copy(mapper);
    // Goes up from the directory and back into it, so the text of the path differs while the file
    // is the same.
    SqliteMemberMapper respelled(
        path.parent_path() / ".." / path.parent_path().filename() / "members.db3", nullptr);
    SqliteMemberMapper elsewhere(NewMembersPath(), nullptr);
    // Compares addresses: a copied mapper must refer to the very same database object and not to a
    // second connection to the file.
    EXPECT_EQ(&copy.GetDatabase(), &mapper.GetDatabase());
    EXPECT_TRUE(respelled.UsesSameDatabaseAs(mapper));
    EXPECT_FALSE(elsewhere.UsesSameDatabaseAs(mapper));

    // A transaction on one object sees writes made through another, instead of waiting for
    // itself until the busy time-out ends.
    SqliteDatabase::ScopedTransaction transaction(mapper.GetDatabase());
    auto record = MakeMember("a@example.com", "l");
    copy.Insert(*record, false);
    // Deleting through the third object finds a row that has not been committed yet, which works
    // only because all three use one connection.
    respelled.Delete(record->GetId());
    transaction.Commit();
    EXPECT_EQ(mapper.Count("l"), 0);
}

TEST(SqliteMemberMapper, AFieldAddedOnAnotherThreadIsReadByThisOne)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    auto record = MakeMember("a@example.com", "l");
    mapper.Insert(*record, false);
    ASSERT_TRUE(mapper.Load(record->GetId())); // this thread's statement is prepared now
    // The thread works on its own copy of the mapper; mutable lets the body call methods that
    // change it.
    std::thread other([copy = mapper]() mutable {
        copy.AddCustomField("Phone");
        copy.GetDatabase().Execute("UPDATE members SET `_cust_Phone` = '42';");
    });
    // Waiting for the thread to finish makes sure that the column and its value exist before they
    // are read here.
    other.join();
    EXPECT_EQ(mapper.GetCustomFieldNames(), std::vector<std::string>{"Phone"});
    // The statement prepared earlier knew nothing of the new column, so Load has to notice the
    // changed table before it reads the row.
    EXPECT_EQ(mapper.Load(record->GetId())->GetCustomField("Phone"), "42");

    mapper.RemoveCustomField("Phone");
    std::unique_ptr<MemberRecord> loaded = mapper.Load(record->GetId());
    ASSERT_TRUE(loaded);
    // The same holds in the other direction: once the field is removed, the loaded record must no
    // longer contain it.
    EXPECT_TRUE(loaded->GetCustomFields().empty());
}

} // namespace
