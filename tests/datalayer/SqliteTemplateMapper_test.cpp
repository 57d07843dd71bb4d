// The template store over a real messages.db3: rows made by reading and writing, soft deletion,
// subjects read from the stored text, import from another store, removal of everything, files of
// the Windows program (UTF-16) and a writer killed at random moments.
#include "datalayer/SqliteTemplateMapper.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "support/KilledChild.h"
#include "support/SqliteQuery.h"
#include "support/TestSupport.h"
#include "utility/process/ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The mime string cannot tell a NULL from an empty text, so the NULL is kept as a flag of its own.
struct Row {
    std::string uri;
    std::string mime;
    bool mimeIsNull;
    bool deleted;
};

// Every row straight from the file, in row id order.
std::vector<Row> ReadRows(SqliteTemplateMapper& mapper)
{
    // The query goes past GetMime, which would add a row for an unknown URI and so change what is
    // being checked.
    auto connection = mapper.GetConnection();
    sqlite3x::sqlite3_command command(
        *connection,
        "SELECT uri, mime, mime IS NULL, deleted_at IS NOT NULL FROM templates ORDER BY id;");
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<Row> rows;
    while (reader.read())
        rows.push_back({reader.getstring(0), reader.getstring(1), reader.getint(2) != 0,
                        reader.getint(3) != 0});
    return rows;
}

// Records what the store announces.
struct SignalLog {
    TemplateSignals signals;
    std::vector<std::string> removed;
    std::vector<std::string> changed;

    // The slots keep a pointer to this log, so it must stay where it was built for as long as the
    // signals can fire.
    SignalLog()
    {
        signals.TemplateRemoved.connect([this](const std::string& uri) { removed.push_back(uri); });
        signals.TemplateChanged.connect([this](const std::string& uri) { changed.push_back(uri); });
    }
};

// URIs come in the order SQLite returns them, which the tests do not fix.
std::vector<std::string> Sorted(std::vector<std::string> texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

fs::path NewStorePath(const std::string& hint = "templates")
{
    return testsupport::MakeScratchFolder(hint) / "messages.db3";
}

// The order of the members matters: the mapper gets the path and a pointer to the signals, so both
// must exist before it, and it is destroyed before them.
class TemplateStore : public testing::Test {
protected:
    SignalLog log_;
    fs::path path_ = NewStorePath();
    SqliteTemplateMapper mapper_{path_, &log_.signals};
};

// Exists and GetSubject only look, while GetMime inserts a row with a NULL text for a URI it does
// not find. A later PutMime fills that row and adds no second one.
TEST_F(TemplateStore, ReadingAnUnknownUriLeavesAnEmptyRowForIt)
{
    EXPECT_FALSE(mapper_.Exists("{unknown}"));
    EXPECT_EQ(mapper_.GetSubject("{unknown}"), "");
    EXPECT_FALSE(mapper_.Exists("{unknown}")) << "the subject alone creates nothing";

    EXPECT_EQ(mapper_.GetMime("{unknown}"), "");
    EXPECT_TRUE(mapper_.Exists("{unknown}"));
    std::vector<Row> rows = ReadRows(mapper_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].uri, "{unknown}");
    EXPECT_TRUE(rows[0].mimeIsNull);
    EXPECT_EQ(mapper_.GetSubject("{unknown}"), "") << "a row without text has no subject";

    mapper_.PutMime("{unknown}", "Subject: now\n\nbody");
    EXPECT_EQ(ReadRows(mapper_).size(), 1u) << "the write goes into the row the read made";
    EXPECT_EQ(mapper_.GetMime("{unknown}"), "Subject: now\n\nbody");
}

// The first write inserts and stays silent. Only the second, which replaces a stored text,
// announces a change.
TEST_F(TemplateStore, WritingTwiceKeepsOneRowAndAnnouncesOnlyTheChange)
{
    mapper_.PutMime("{A}", "Subject: first\n\n1");
    EXPECT_TRUE(log_.changed.empty()) << "a new row is no change";
    mapper_.PutMime("{A}", "Subject: second\n\n2");
    EXPECT_EQ(log_.changed, std::vector<std::string>{"{A}"});

    std::vector<Row> rows = ReadRows(mapper_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mime, "Subject: second\n\n2");
    EXPECT_EQ(mapper_.GetSubject("{A}"), "second");
}

TEST_F(TemplateStore, AChangeInsideARolledBackTransactionIsNotAnnounced)
{
    // This row has to exist first: a write that inserts announces nothing, so the test would pass
    // without the rollback.
    mapper_.PutMime("{A}", "one");
    {
        // The write inside joins this outer transaction. The block ends without a commit, so the
        // text goes back to "one" and the held announcement is dropped.
        SqliteDatabase::ScopedTransaction outer(mapper_);
        mapper_.PutMime("{A}", "two");
        EXPECT_TRUE(log_.changed.empty()) << "announced only once committed";
    }
    EXPECT_TRUE(log_.changed.empty());
    EXPECT_EQ(mapper_.GetMime("{A}"), "one");
}

// A deleted row stays in the table with its text and a deletion time, but its URI becomes empty.
// GetUris still lists it, as an empty string.
TEST_F(TemplateStore, SoftDeleteFreesTheUriAndKeepsTheText)
{
    mapper_.PutMime("{A}", "Subject: kept\n\ntext");
    mapper_.PutMime("{B}", "other");
    mapper_.SoftDelete("{A}");

    EXPECT_EQ(log_.removed, std::vector<std::string>{"{A}"});
    EXPECT_FALSE(mapper_.Exists("{A}"));
    std::vector<Row> rows = ReadRows(mapper_);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].uri, "");
    EXPECT_EQ(rows[0].mime, "Subject: kept\n\ntext");
    EXPECT_TRUE(rows[0].deleted);
    EXPECT_FALSE(rows[1].deleted);
    EXPECT_EQ(Sorted(mapper_.GetUris()), (std::vector<std::string>{"", "{B}"}));

    // The old row no longer answers to {A}, so this read inserts a third row and does not bring
    // the deleted text back.
    EXPECT_EQ(mapper_.GetMime("{A}"), "") << "the freed URI starts again with an empty row";
    EXPECT_EQ(ReadRows(mapper_).size(), 3u);
}

TEST_F(TemplateStore, SubjectIsTheStoredHeaderField)
{
    struct Case {
        const char* mime;
        const char* subject;
    };
    // Both kinds of line end are accepted, and a folded line is joined with a single blank. The
    // search stops at the first empty line, so a Subject in the body does not count.
    const Case cases[] = {
        {"From: a@b.c\nSubject: Hello there\n\nbody", "Hello there"},
        {"From: a@b.c\r\nSubject: Windows line ends\r\n\r\nbody", "Windows line ends"},
        {"Subject: folded\n  over two lines\n\nbody", "folded over two lines"},
        {"From: a@b.c\n\nSubject: only in the body", ""},
        {"", ""},
    };
    for (const Case& each : cases) {
        mapper_.PutMime("{S}", each.mime);
        EXPECT_EQ(mapper_.GetSubject("{S}"), each.subject) << each.mime;
    }
}

TEST_F(TemplateStore, ImportCopiesEveryRowAndReportsEach)
{
    SqliteTemplateMapper source(NewStorePath("source"), nullptr);
    source.PutMime("{A}", "a");
    source.PutMime("{B}", "b");
    source.PutMime("{C}", "c");
    // The deleted row is copied as well: it makes the third progress call and the empty URI in the
    // result.
    source.SoftDelete("{C}");
    // With {B} already present, the import overwrites it and announces a change. {A} is new here
    // and is not announced.
    mapper_.PutMime("{B}", "old b");

    int progress = 0;
    mapper_.ImportFrom(source, [&progress] { ++progress; });

    EXPECT_EQ(progress, 3);
    EXPECT_EQ(mapper_.GetMime("{A}"), "a");
    EXPECT_EQ(mapper_.GetMime("{B}"), "b");
    EXPECT_EQ(log_.changed, std::vector<std::string>{"{B}"});
    // A multiset keeps duplicates, so a second row for {B} would show. A plain set would hide it.
    std::multiset<std::string> uris;
    for (const Row& row : ReadRows(mapper_))
        uris.insert(row.uri);
    EXPECT_EQ(uris, (std::multiset<std::string>{"", "{A}", "{B}"}));
}

TEST_F(TemplateStore, RemoveAllAnnouncesEveryUriAndDeletesTheFile)
{
    mapper_.PutMime("{A}", "a");
    mapper_.PutMime("{B}", "b");
    mapper_.SoftDelete("{B}");
    // The soft deletion has already announced {B}. Clearing the log leaves just what RemoveAll
    // announces, where the deleted row appears with its empty URI.
    log_.removed.clear();

    mapper_.RemoveAll();

    EXPECT_EQ(Sorted(log_.removed), (std::vector<std::string>{"", "{A}"}));
    EXPECT_FALSE(fs::exists(path_));
    // The same mapper is opened again on the path, which makes a new, empty store and shows that
    // it can still be used after RemoveAll.
    mapper_.Open(path_);
    EXPECT_TRUE(mapper_.GetUris().empty());
    mapper_.PutMime("{A}", "again");
    EXPECT_EQ(mapper_.GetMime("{A}"), "again");
}

TEST(TemplateStoreUtf16, AFileOfTheWindowsProgramReadsAndTakesWrites)
{
    fs::path path = NewStorePath("utf16");
    fs::path script = testsupport::FixturePath("datalayer/messages-utf16.sql");
    // The sqlite3 command line tool builds the file from the script, so the test needs that tool.
    // The quotes keep a script path with blanks in one piece.
    ASSERT_EQ(RunProcessAndWait({"sqlite3", path.string(), ".read \"" + script.string() + "\""}),
              0);
    const std::string uri = "{5C1E0A2B-77D4-4e1f-9A3B-0C6D2E8F1A47}";

    SqliteTemplateMapper mapper(path, nullptr);
    EXPECT_EQ(testsupport::QueryTexts(mapper, "PRAGMA encoding;"),
              std::vector<std::string>{"UTF-16le"});
    // The file holds UTF-16, but the mapper gives and takes UTF-8, so these literals compare
    // directly. The write further down must make the same trip in both directions.
    EXPECT_EQ(mapper.GetSubject(uri), "Grüße aus Köln – 東京");
    EXPECT_EQ(mapper.GetMime(uri), "From: Zoë <zoe@example.de>\r\n"
                                   "Subject: Grüße aus Köln – 東京\r\n"
                                   "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n"
                                   "Willkommen, $(FirstName)!\r\n");
    EXPECT_EQ(mapper.GetSubject("{0B9F3C11-2E6A-4c70-8D15-9A4E7B3C2D10}"), "");
    EXPECT_EQ(mapper.GetUris().size(), 3u);

    mapper.PutMime(uri, "Subject: Neu – 新しい\n\nText");
    EXPECT_EQ(mapper.GetSubject(uri), "Neu – 新しい");
    EXPECT_EQ(mapper.GetMime(uri), "Subject: Neu – 新しい\n\nText");
}

// The text written in a round: its length depends on the round, so a cut or mixed text shows.
std::string RoundText(int round)
{
    // The length runs from 2000 for round 0 to 5000 for round 6 and starts over at round 7. A URI
    // is written again every five rounds, so an overwrite changes the length: {3} gets 3500 in
    // round 3 and 2500 in round 8.
    return "Subject: round " + std::to_string(round) + "\n\n" +
           std::string(2000 + round % 7 * 500, 'x');
}

TEST(TemplateStoreCrash, AWriterKilledAtAnyMomentLeavesWholeTexts)
{
    fs::path path = NewStorePath("crash");
    // The file and its table exist before the first child starts. The mapper is a temporary that
    // is gone after this statement, so no open SQLite connection is carried into a child process.
    SqliteTemplateMapper(path, nullptr).PutMime("{seed}", "seed");
    std::mt19937 random(20260101);
    for (int attempt = 0; attempt < 4; ++attempt) {
        pid_t child = testsupport::StartChild([&path] {
            SqliteTemplateMapper writer(path, nullptr);
            for (int round = 0;; ++round) {
                // Five URIs in turn make the writer overwrite rows most of the time. Each new
                // child starts at round 0 again, over the rows an earlier one left.
                writer.PutMime("{" + std::to_string(round % 5) + "}", RoundText(round));
                testsupport::ReportProgress();
            }
        });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testsupport::KillAtRandom(child, random, 5'000, 35'000))
            << "the writer stopped on its own";
    }

    SqliteTemplateMapper reader(path, nullptr);
    // The integrity check gives a single row, "ok", for a sound file and other rows for a damaged
    // one.
    EXPECT_EQ(reader.ExecuteInt("SELECT count (*) FROM pragma_integrity_check WHERE "
                                "integrity_check = 'ok';"),
              1);
    std::vector<Row> rows = ReadRows(reader);
    EXPECT_GT(rows.size(), 1u) << "the writers got to write";
    for (const Row& row : rows) {
        if (row.uri == "{seed}")
            continue;
        // The round number is read from the stored text itself and the full text is built again
        // from it. A text cut before its number makes substr or stoi throw, which fails the test
        // as well.
        int round = std::stoi(row.mime.substr(std::string("Subject: round ").size()));
        EXPECT_EQ(row.mime, RoundText(round)) << "row " << row.uri << " holds a cut text";
    }
}

} // namespace
