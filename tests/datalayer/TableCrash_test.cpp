// Table and memo files under kill -9 and a full disk: a child process changes a table and is
// killed at a random point (or runs out of file size); afterwards the files must open, every
// live record must read its own texts, no record may be there twice and no memo block may belong
// to two records or be listed free while a record uses it.
#include "datalayer/CSTable.h"

#include "datalayer/ColumnDescriptor.h"
#include "datalayer/LittleEndian.h"
#include "datalayer/StoreMutex.h"
#include "support/KilledChild.h"
#include "support/TestSupport.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace DataLayer;
using testsupport::ReadFileBytes;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The record's key, then three memo texts.
const ColumnDescriptor crashColumns[] = {{columnText, 7, 512, ""},
                                         {columnMemo, 4, 512, ""},
                                         {columnMemo, 4, 512, ""},
                                         {columnMemo, 4, 512, ""},
                                         {0, 0, 0, ""}};
constexpr int recordLength = 1 + 8 + 3 * 4;
constexpr int firstMemoColumn = 2;
constexpr int memoColumns = 3;

// Version `version` of the text of memo `column` of record `key`. The head names all three and
// the length grows by more than the slack a block may have (8 bytes), so a rewrite always moves
// to a new block and a text from another record, an older version or a reused block never
// passes for it.
std::string MemoText(int key, int column, int version)
{
    std::string head = "k" + std::to_string(key) + "c" + std::to_string(column) + "v" +
                       std::to_string(version) + ":";
    auto length = static_cast<std::size_t>(4 + (key * 13 + column * 7) % 40 + version * 9);
    return head + std::string(length, static_cast<char>('a' + (key + column + version) % 26));
}

// The version a text claims to be, or -1.
int VersionOf(const std::string& text)
{
    auto v = text.find('v');
    auto colon = text.find(':');
    if (v == std::string::npos || colon == std::string::npos || colon < v + 2)
        return -1;
    return std::stoi(text.substr(v + 1, colon - v - 1));
}

struct Span {
    std::int64_t start;
    std::int64_t end;
    std::string owner;
};

std::vector<Span> FreeSpans(const fs::path& table)
{
    std::vector<Span> spans;
    fs::path freeBlocks = table.string() + ".dat2";
    if (!fs::exists(freeBlocks))
        return spans;
    std::string bytes = ReadFileBytes(freeBlocks);
    for (std::size_t at = 100; at + 13 <= bytes.size(); at += 13) {
        if (bytes[at] != 'N')
            continue;
        std::int32_t offset = LoadInt32(bytes.data() + at + 3);
        std::int32_t capacity = LoadInt32(bytes.data() + at + 8);
        spans.push_back({offset, std::int64_t{offset} + 8 + capacity,
                         "free entry " + std::to_string((at - 100) / 13)});
    }
    return spans;
}

void ExpectNoOverlap(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].end, spans[i].start)
            << spans[i - 1].owner << " and " << spans[i].owner << " share bytes";
}

// Opens the table as the program would after the crash and checks everything the header names.
// Returns the live keys.
std::set<int> ExpectSoundTable(const fs::path& path)
{
    std::set<int> keys;
    CSTable table;
    EXPECT_TRUE(table.Open(path, crashColumns, false, true));
    std::string data = fs::exists(path.string() + ".dat1") ? ReadFileBytes(path.string() + ".dat1")
                                                            : std::string();
    std::vector<Span> spans;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        table.GoTo(i);
        if (table.IsDeleted())
            continue;
        // A record that a kill caught while it was being added may lack its key and texts.
        std::string keyText = table.GetField(1);
        int key = keyText.empty() ? -1 : std::stoi(keyText);
        EXPECT_TRUE(key < 0 || keys.insert(key).second) << "record " << key << " is there twice";
        for (int column = firstMemoColumn; column < firstMemoColumn + memoColumns; ++column) {
            std::string text = table.GetField(column);
            char stored[4];
            table.Read(column, stored);
            std::int32_t offset = LoadInt32(stored);
            if (text.empty() && offset == -1)
                continue;
            int version = VersionOf(text);
            EXPECT_TRUE(version >= 0 && text == MemoText(key, column, version))
                << "record " << key << " column " << column << " reads " << text;
            if (offset < 0 || std::size_t(offset) + 8 > data.size()) {
                ADD_FAILURE() << "record " << key << " points outside the memo file: " << offset;
                continue;
            }
            std::int32_t capacity = LoadInt32(data.data() + offset);
            spans.push_back({offset, std::int64_t{offset} + 8 + capacity,
                             "record " + std::to_string(key) + " column " + std::to_string(column)});
        }
    }
    table.Close();
    std::vector<Span> free = FreeSpans(path);
    spans.insert(spans.end(), free.begin(), free.end());
    ExpectNoOverlap(spans);
    return keys;
}

void AppendRecord(CSTable& table, int key);

// What the program does next with such a table, packing it again and adding records, which take
// the blocks that are listed free, must not make two texts share a block either.
void ExpectSoundAfterTheNextPack(const fs::path& path)
{
    std::set<int> keys = ExpectSoundTable(path);
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, crashColumns, false, true));
        table.Pack();
        int key = keys.empty() ? 0 : *keys.rbegin() + 1;
        for (int added = 0; added < 40; ++added)
            AppendRecord(table, key++);
    }
    ExpectSoundTable(path);
}

void AppendRecord(CSTable& table, int key)
{
    table.AppendRecord();
    table.SetField(1, std::to_string(key));
    for (int column = firstMemoColumn; column < firstMemoColumn + memoColumns; ++column)
        table.SetField(column, MemoText(key, column, 0));
}

// `count` records with keys 0, 1, ..., whose memo texts are written in the given order of
// {key, column}; by default shuffled, so that the blocks of neighbouring records do not lie side
// by side.
fs::path MakeTable(const std::string& hint, int count,
                   std::vector<std::pair<int, int>> order = {})
{
    fs::path path = testsupport::MakeScratchFolder(hint) / "CRASH.CST";
    CSTable table;
    EXPECT_TRUE(table.Open(path, crashColumns, false, true));
    for (int key = 0; key < count; ++key) {
        table.AppendRecord();
        table.SetField(1, std::to_string(key));
    }
    if (order.empty()) {
        for (int key = 0; key < count; ++key)
            for (int column = firstMemoColumn; column < firstMemoColumn + memoColumns; ++column)
                order.emplace_back(key, column);
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    }
    for (const auto& [key, column] : order) {
        table.GoTo(key);
        table.SetField(column, MemoText(key, column, 0));
    }
    return path;
}

// Grows random texts one version at a time, for ever.
void RewriteTexts(const fs::path& path, unsigned seed)
{
    CSTable table;
    if (!table.Open(path, crashColumns, false, true))
        throw std::runtime_error("cannot open the table");
    std::mt19937 random(seed);
    for (;;) {
        std::uniform_int_distribution<int> record(0, table.GetRecordCount() - 1);
        table.GoTo(record(random));
        if (table.IsDeleted())
            continue;
        std::string key = table.GetField(1);
        if (key.empty())
            continue;
        int column = firstMemoColumn + static_cast<int>(random() % memoColumns);
        table.SetField(column,
                       MemoText(std::stoi(key), column, VersionOf(table.GetField(column)) + 1));
    }
}

// Deletes a random third of the records, packs, and makes up for them with new ones, for ever.
void PackAndRefill(const fs::path& path, unsigned seed)
{
    CSTable table;
    if (!table.Open(path, crashColumns, false, true))
        throw std::runtime_error("cannot open the table");
    std::mt19937 random(seed);
    int target = table.GetRecordCount();
    int nextKey = 0;
    for (int i = 0; i < target; ++i) {
        table.GoTo(i);
        std::string key = table.GetField(1);
        nextKey = std::max(nextKey, key.empty() ? 0 : std::stoi(key) + 1);
    }
    for (;;) {
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            table.GoTo(i);
            if (random() % 3 == 0)
                table.MarkDeleted();
        }
        table.Pack();
        while (table.GetRecordCount() < target)
            AppendRecord(table, nextKey++);
    }
}

// PackAndRefill in a child holding the store mutex, as the program packs, until a kill: on even
// rounds the child's own at a random one of the first `pumps` moments a pack lets the window
// answer (before the blocks of each removed run are freed), else after a random time. "" when
// the child was killed.
std::string PackAndRefillUntilKilled(const fs::path& path, unsigned round, std::mt19937& random,
                                     int pumps)
{
    auto runFor = std::chrono::microseconds(2000 + random() % 40000);
    int killAtPump = round % 2 == 0 ? 1 + static_cast<int>(random() % pumps) : 0;
    return testsupport::RunAndKill(
        [&] {
            StoreMutex mutex;
            std::lock_guard lock(mutex);
            int pumped = 0;
            SetWaitPump([&] {
                if (++pumped == killAtPump)
                    raise(SIGKILL);
            });
            PackAndRefill(path, round);
        },
        killAtPump ? 10s : runFor);
}

} // namespace

TEST(TableCrash, AKilledMemoRewriteLeaksAtMostAndSharesNoBlock)
{
    fs::path path = MakeTable("rewrite", 60);
    std::mt19937 random(11);
    for (unsigned round = 0; round < 25; ++round) {
        auto runFor = std::chrono::microseconds(1000 + random() % 20000);
        std::string outcome = testsupport::RunAndKill([&] { RewriteTexts(path, round); }, runFor);
        ASSERT_EQ(outcome, "") << "round " << round;
        EXPECT_EQ(ExpectSoundTable(path).size(), 60u) << "round " << round;
        if (HasFailure())
            FAIL() << "after round " << round;
    }
}

// Records appended a few thousand per write, as the action log takes a commit's records, killed
// at random: the records before the cut are whole and in order, a piece of one after them counts
// for nothing, and the next append takes its place.
TEST(TableCrash, AKilledManyRecordAppendLeavesWholeRecordsAndTheNextAppendGoesOn)
{
    const ColumnDescriptor wideColumns[] = {{columnText, 12, 512, ""},
                                            {columnText, 500, 512, ""},
                                            {0, 0, 0, ""}};
    const fs::path path = testsupport::MakeScratchFolder("many") / "MANY.CST";
    auto record = [](int key) {
        const auto size = static_cast<std::size_t>(300 + key % 150);
        return CSTable::RecordTexts{{1, std::to_string(key)},
                                    {2, std::string(size, static_cast<char>('a' + key % 26))}};
    };
    auto expectWholeRecords = [&](CSTable& table) {
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            table.GoTo(i);
            ASSERT_EQ(table.GetField(1), std::to_string(i));
            ASSERT_EQ(table.GetField(2), record(i)[1].second);
        }
    };
    std::mt19937 random(13);
    for (unsigned round = 0; round < 12; ++round) {
        auto runFor = std::chrono::microseconds(2000 + random() % 30000);
        std::string outcome = testsupport::RunAndKill(
            [&] {
                CSTable table;
                if (!table.Open(path, wideColumns, false, true))
                    throw std::runtime_error("cannot open the table");
                for (;;) {
                    std::vector<CSTable::RecordTexts> batch;
                    for (int key = table.GetRecordCount(); batch.size() < 2000; ++key)
                        batch.push_back(record(key));
                    table.AppendRecords(batch);
                }
            },
            runFor);
        ASSERT_EQ(outcome, "") << "round " << round;
        CSTable table;
        ASSERT_TRUE(table.Open(path, wideColumns, false, true));
        expectWholeRecords(table);
        const int count = table.GetRecordCount();
        EXPECT_EQ(table.AppendRecords({record(count), record(count + 1)}), count);
        expectWholeRecords(table);
        EXPECT_EQ(table.GetRecordCount(), count + 2) << "round " << round;
        if (HasFailure())
            FAIL() << "after round " << round;
    }
}

// Half of the kills come from a timer, the other half from the child itself at a random one of
// the moments a pack lets the window answer (before the blocks of each removed run are freed),
// so that many kills fall between freeing blocks and moving records.
TEST(TableCrash, AKilledPackLeavesTheTableAsBeforeOrPacked)
{
    fs::path path = MakeTable("pack", 200);
    std::mt19937 random(12);
    for (unsigned round = 0; round < 30; ++round) {
        ASSERT_EQ(PackAndRefillUntilKilled(path, round, random, 90), "") << "round " << round;
        ExpectSoundAfterTheNextPack(path);
        EXPECT_FALSE(fs::exists(path.string() + ".pack")) << "the open rolls the pack back";
        if (HasFailure())
            FAIL() << "after round " << round;
    }
}

namespace {

// The keys of the live records as the open table reads them; a key read twice fails the test.
std::set<int> LiveKeysReadOnce(CSTable& table)
{
    std::set<int> keys;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        table.GoTo(i);
        std::string key = table.IsDeleted() ? "" : table.GetField(1);
        if (key.empty())
            continue;
        EXPECT_TRUE(keys.insert(std::stoi(key)).second) << "record " << key << " read twice";
    }
    return keys;
}

// Makes the live record with the key current; false when there is none.
bool GoToKey(CSTable& table, int key)
{
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        table.GoTo(i);
        if (!table.IsDeleted() && table.GetField(1) == std::to_string(key))
            return true;
    }
    return false;
}

} // namespace

// One process has the table open while another, holding the store mutex, is killed inside a
// pack of it. Once the first holds the mutex again it must see every live record once (not the
// half-moved records of the dead pack) and keep what it writes then: a roll-back of that pack
// at a later open must not undo a record it appended or a text it rewrote.
TEST(TableCrash, ATableOpenAcrossAKilledPackReadsAndKeepsItsOwnWrites)
{
    fs::path path = MakeTable("held", 200);
    std::mt19937 random(13);
    int journalsLeft = 0;
    for (unsigned round = 0; round < 30; ++round) {
        CSTable held;
        ASSERT_TRUE(held.Open(path, crashColumns, false, true));
        ASSERT_EQ(PackAndRefillUntilKilled(path, round, random, 60), "") << "round " << round;
        journalsLeft += fs::exists(path.string() + ".pack") ? 1 : 0;

        std::set<int> seen;
        std::string rewritten;
        {
            StoreMutex mutex;
            std::lock_guard lock(mutex);
            seen = LiveKeysReadOnce(held);
            ASSERT_FALSE(seen.empty()) << "round " << round;
            ASSERT_TRUE(GoToKey(held, *seen.rbegin())); // a record behind the removed ones
            rewritten = MemoText(*seen.rbegin(), firstMemoColumn,
                                 VersionOf(held.GetField(firstMemoColumn)) + 1);
            held.SetField(firstMemoColumn, rewritten);
            AppendRecord(held, *seen.rbegin() + 1);
        }
        std::set<int> expected = seen;
        expected.insert(*seen.rbegin() + 1);
        EXPECT_EQ(ExpectSoundTable(path), expected) << "round " << round;
        CSTable reader;
        ASSERT_TRUE(reader.Open(path, crashColumns, true, false));
        EXPECT_EQ(LiveKeysReadOnce(reader), expected) << "round " << round;
        ASSERT_TRUE(GoToKey(reader, *seen.rbegin()));
        EXPECT_EQ(reader.GetField(firstMemoColumn), rewritten) << "round " << round;
        if (HasFailure())
            FAIL() << "after round " << round;
    }
    EXPECT_GT(journalsLeft, 0) << "no child was killed inside a pack: the test proved nothing";
}

// A pack runs the window's message pump, from which the program may open the same table or read
// it through another table object: its journal is then the running pack's, not the remains of a
// killed one, and must be neither rolled back nor removed under it. The pack ends exactly as one
// without readers.
TEST(TableCrash, ReadersInThePacksOwnMessagePumpLeaveItsJournalAlone)
{
    fs::path path = MakeTable("pumped", 120);
    {
        CSTable table;
        ASSERT_TRUE(table.Open(path, crashColumns, false, true));
        for (int key = 0; key < 120; key += 3) {
            table.GoTo(key);
            table.MarkDeleted();
        }
    }
    fs::path reference = testsupport::MakeScratchFolder("pumped-reference") / "CRASH.CST";
    for (const char* suffix : {"", ".dat1"})
        fs::copy_file(path.string() + suffix, reference.string() + suffix);
    {
        CSTable table;
        ASSERT_TRUE(table.Open(reference, crashColumns, false, true));
        table.Pack();
    }

    CSTable reader; // open before this hold of the store mutex, first read from the pump
    ASSERT_TRUE(reader.Open(path, crashColumns, false, true));
    StoreMutex mutex;
    std::lock_guard lock(mutex); // as the record arrays pack: the readers come in the same hold
    CSTable packed;
    ASSERT_TRUE(packed.Open(path, crashColumns, false, true));
    int pumped = 0;
    SetWaitPump([&] {
        ++pumped;
        reader.GoTo(0);
        (void)reader.GetField(firstMemoColumn);
        CSTable opened;
        EXPECT_TRUE(opened.Open(path, crashColumns, false, true));
        (void)opened.GetRecordCount();
        // Without it a kill from here on would leave a half-packed table that nothing undoes.
        EXPECT_TRUE(fs::exists(path.string() + ".pack")) << "pump " << pumped;
    });
    packed.Pack();
    SetWaitPump(nullptr);
    EXPECT_GT(pumped, 1);
    EXPECT_EQ(packed.GetRecordCount(), 80);
    EXPECT_FALSE(fs::exists(path.string() + ".pack"));
    for (const char* suffix : {"", ".dat2"})
        EXPECT_EQ(ReadFileBytes(path.string() + suffix), ReadFileBytes(reference.string() + suffix))
            << "CRASH.CST" << suffix;
}

// The child's file size limit stops the pack at every stage in turn: writing the journal,
// listing the freed blocks, undoing it in the same process. Each time the pack must be whole or
// not have happened at all once the table is opened again.
TEST(TableCrash, AFullDiskDuringPackChangesNothing)
{
    // Records 120 to 239 are deleted; each of their blocks lies between blocks of live records,
    // so every freed block adds an entry and the free list outgrows the journal.
    std::vector<std::pair<int, int>> order;
    for (int column = firstMemoColumn; column < firstMemoColumn + memoColumns; ++column)
        for (int key = 0; key < 120; ++key) {
            order.emplace_back(key, column);
            order.emplace_back(key + 120, column);
        }
    fs::path original = MakeTable("fulldisk", 240, order);
    {
        CSTable table;
        ASSERT_TRUE(table.Open(original, crashColumns, false, true));
        for (int key = 120; key < 240; ++key) {
            table.GoTo(key);
            table.MarkDeleted();
        }
    }
    std::set<int> live = ExpectSoundTable(original);
    ASSERT_EQ(live.size(), 120u);
    std::int64_t tableBytes = 100 + 240 * recordLength;
    std::int64_t freeBytes = 100; // the free-block file is made when the pack opens the table
    ASSERT_FALSE(fs::exists(original.string() + ".dat2"));
    std::int64_t journalBytes = 48 + 120 * recordLength + freeBytes;
    std::int64_t packedFreeBytes = freeBytes + 13 * 120 * memoColumns;

    int failed = 0;
    int packed = 0;
    for (std::int64_t limit = journalBytes - 150; limit < packedFreeBytes + 150; limit += 211) {
        fs::path path = testsupport::MakeScratchFolder("fulldisk-round") / "CRASH.CST";
        for (const char* suffix : {"", ".dat1"})
            fs::copy_file(original.string() + suffix, path.string() + suffix);
        int code = testsupport::RunInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN); // a full disk: writes fail with EFBIG
            rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            setrlimit(RLIMIT_FSIZE, &size);
            CSTable table;
            if (!table.Open(path, crashColumns, false, true))
                return 1;
            try {
                table.Pack();
            } catch (const CZqkException&) {
                return 2;
            }
            return 0;
        });
        ASSERT_TRUE(code == 0 || code == 2) << "limit " << limit << ": exit " << code;
        (code == 0 ? packed : failed) += 1;
        EXPECT_EQ(ExpectSoundTable(path), live) << "limit " << limit;
        CSTable table;
        ASSERT_TRUE(table.Open(path, crashColumns, false, true));
        EXPECT_EQ(table.GetRecordCount(), code == 0 ? 120 : 240) << "limit " << limit;
        EXPECT_LE(static_cast<std::int64_t>(fs::file_size(path)), tableBytes);
        table.Close();
        ExpectSoundAfterTheNextPack(path);
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(packed, 0);
}
