#include "senddaemon/BatchFolder.h"
#include "senddaemon/MessageFiles.h"
#include "senddaemon/MessageIterator.h"
#include "senddaemon/MessageText.h"

#include "support/KilledChild.h"
#include "support/TestSupport.h"
#include "utility/files/FileStatus.h"
#include "utility/files/PosixFile.h"
#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace SendDaemon;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& suffix, bool recursive)
{
    std::vector<fs::path> files;
    auto take = [&](const fs::directory_entry& entry) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(suffix))
            files.push_back(entry.path());
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            take(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder))
            take(entry);
    }
    return files;
}

// A message whose completeness can be checked: its last line tells its length.
std::string CheckableMessage(std::size_t bodyLines)
{
    std::string text = "From: a@example.org\nTo: b@example.org\nSubject: test\n\n";
    for (std::size_t i = 0; i < bodyLines; ++i)
        text += "line " + std::to_string(i) + " of the body\n";
    return text + "END\n";
}

bool IsCompleteMessage(const std::string& bytes)
{
    return bytes.starts_with("From: a@example.org\r\n") && bytes.ends_with("\r\nEND\r\n");
}

void MakeEmptyFiles(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
        close(open((folder / (std::to_string(i) + "x.eml")).c_str(), O_CREAT | O_WRONLY, 0600));
}

TEST(MessageFiles, LineFeedsBecomeCrLfOnce)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {{"a\nb\n", "a\r\nb\r\n"},   {"a\r\nb\r\n", "a\r\nb\r\n"},
                          {"a\r\nb\nc", "a\r\nb\r\nc"}, {"\n\n", "\r\n\r\n"},
                          {"lone\rcr", "lone\rcr"},    {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(WithCrLfLineEnds(c.in), c.out) << c.in;
}

// Reading a message's header also yields its whole text when the reads came to the end of the
// file anyway, so that a short message need not be read a second time; a long one does not.
TEST(MessageFiles, AHeaderReadGivesTheWholeTextOfAShortMessageOnly)
{
    const std::string header = "From: a@example.org\r\nTo: b@example.com\r\n\r\n";
    struct Case {
        const char* name;
        std::string text;
        bool whole;
    } cases[] = {
        {"short", header + "body\r\n", true},
        {"a header without a body", "From: a@example.org\r\n", true},
        {"longer than the first read", header + std::string(20000, 'x'), false},
    };
    const fs::path file = testsupport::MakeScratchFolder("header") / "message.eml";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testsupport::WriteFileBytes(file, test.text);
        PosixFile input;
        ASSERT_TRUE(input.Open(file, FileMode::modeRead));
        std::string readHeader;
        std::string whole = "stale";
        ReadMessageHeaderBlock(input, readHeader, whole);
        EXPECT_EQ(readHeader, test.text.substr(0, std::min(test.text.size(), header.size())));
        EXPECT_EQ(whole, test.whole ? test.text : "");
    }
}

TEST(MessageFiles, SavingIntoAnEmptyQueueMakesItsFirstBatchAndOneCompleteFile)
{
    fs::path queue = testsupport::MakeScratchFolder("queue") / "account";
    CBatchFolder folder;
    ASSERT_TRUE(folder.Open(queue));
    fs::path file;
    ASSERT_TRUE(folder.SaveMessage("From: a@example.org\nSubject: x\r\n\nbody\n", file));
    ASSERT_EQ(folder.GetBatchNames().size(), 1u);
    EXPECT_EQ(file.parent_path(), queue / folder.GetBatchNames()[0]);
    EXPECT_EQ(file.extension(), ".eml");
    EXPECT_EQ(testsupport::ReadFileBytes(file), "From: a@example.org\r\nSubject: x\r\n\r\nbody\r\n");
    EXPECT_EQ(FilesIn(queue, ".part", true).size(), 0u);
    std::size_t count = 0;
    ASSERT_TRUE(folder.CountMessages(count));
    EXPECT_EQ(count, 1u);

    EXPECT_FALSE(folder.SaveMessage("", file));
    EXPECT_FALSE(GetLastErrorMessage().empty());
}

TEST(MessageFiles, ABatchTakesMessagesWhileItHoldsAtMost5000)
{
    fs::path queue = testsupport::MakeScratchFolder("queue");
    MakeEmptyFiles(queue / "111", 5000);
    CBatchFolder folder;
    folder.Open(queue);
    fs::path file;
    ASSERT_TRUE(folder.SaveMessage("m\n", file));
    EXPECT_EQ(file.parent_path(), queue / "111"); // 5000 still has room, making 5001
    folder.Rescan();
    ASSERT_TRUE(folder.SaveMessage("m\n", file));
    EXPECT_NE(file.parent_path(), queue / "111");
    EXPECT_EQ(folder.GetBatchNames().size(), 2u);
}

// The count taken from the folder once is kept by the saves themselves: the batch fills up to
// its limit and no further, for this object and a fresh one alike.
TEST(MessageFiles, SavesKeepTheBatchCountWithoutListingAgain)
{
    fs::path queue = testsupport::MakeScratchFolder("queue");
    MakeEmptyFiles(queue / "111", 4998);
    CBatchFolder folder;
    folder.Open(queue);
    fs::path file;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(folder.SaveMessage("m\n", file));
        EXPECT_EQ(file.parent_path(), queue / "111") << i; // 4999, 5000, 5001
    }
    CBatchFolder fresh;
    fresh.Open(queue);
    ASSERT_TRUE(fresh.SaveMessage("m\n", file));
    EXPECT_NE(file.parent_path(), queue / "111");
    std::size_t count = 0;
    ASSERT_TRUE(fresh.CountMessages(count));
    EXPECT_EQ(count, 5002u);
}

// The batch counts are shared by every object of the process and follow its own moves: a batch
// that was full takes messages again once some have moved out, and a fresh object sees it so.
TEST(MessageFiles, ABatchThatMessagesLeftTakesNewOnesAgain)
{
    fs::path queue = testsupport::MakeScratchFolder("queue");
    fs::path full = queue / "111";
    MakeEmptyFiles(full, 5001);
    fs::path file;
    {
        CBatchFolder folder;
        folder.Open(queue);
        ASSERT_TRUE(folder.SaveMessage("m\n", file));
        EXPECT_NE(file.parent_path(), full);
    }
    CBatchFolder source;
    source.Open(queue);
    CBatchFolder target;
    target.Open(testsupport::MakeScratchFolder("target"));
    for (const char* name : {"0x.eml", "1x.eml"})
        ASSERT_TRUE(source.MoveMessageTo(full / name, target)) << GetLastErrorMessage();

    CBatchFolder again;
    again.Open(queue);
    ASSERT_TRUE(again.RemoveBatch(file.parent_path())); // the batch the first message opened
    ASSERT_TRUE(again.SaveMessage("m\n", file));
    EXPECT_EQ(file.parent_path(), full);
}

TEST(MessageFiles, DotFoldersAreNeitherBatchesNorWalked)
{
    fs::path queue = testsupport::MakeScratchFolder("queue");
    fs::create_directories(queue / ".Queue" / "5");
    testsupport::WriteFileBytes(queue / ".Queue" / "5" / "1.eml", "hidden\r\n");
    testsupport::WriteFileBytes(queue / ".Queue" / "2.eml", "hidden\r\n");
    CBatchFolder folder;
    folder.Open(queue);
    EXPECT_TRUE(folder.GetBatchNames().empty());
    CMessageIterator walker;
    ASSERT_TRUE(walker.Open(folder));
    fs::path current;
    EXPECT_FALSE(walker.GetCurrentMessage(current));
    EXPECT_EQ(GetLastErrorMessage(), "No current message.");
}

TEST(MessageFiles, WalkingSkipsEmptyBatchesAndEndsWithNoMoreMessages)
{
    fs::path queue = testsupport::MakeScratchFolder("queue");
    fs::create_directories(queue / "100");
    fs::create_directories(queue / "200" / "sub.eml"); // a folder, not a message
    testsupport::WriteFileBytes(queue / "200" / "1.eml", "one\r\n");
    testsupport::WriteFileBytes(queue / "200" / "2.EML", "two\r\n");
    testsupport::WriteFileBytes(queue / "200" / "3.eml.part", "unfinished");
    testsupport::WriteFileBytes(queue / "200" / "note.txt", "not a message");

    CMessageIterator walker;
    ASSERT_TRUE(walker.OpenFolder(queue));
    std::set<std::string> seen;
    fs::path current;
    ASSERT_TRUE(walker.GetCurrentMessage(current));
    seen.insert(current.filename().string());
    ASSERT_TRUE(walker.Next());
    ASSERT_TRUE(walker.GetCurrentMessage(current));
    seen.insert(current.filename().string());
    EXPECT_FALSE(walker.Next());
    EXPECT_EQ(GetLastErrorMessage(), "No more messages.");
    EXPECT_EQ(seen, (std::set<std::string>{"1.eml", "2.EML"}));

    // A message moved away is refused as current; First starts over.
    ASSERT_TRUE(walker.First());
    ASSERT_TRUE(walker.GetCurrentMessage(current));
    fs::remove(current);
    EXPECT_FALSE(walker.GetCurrentMessage(current));

    fs::path empty = testsupport::MakeScratchFolder("empty");
    ASSERT_TRUE(walker.OpenFolder(empty));
    EXPECT_FALSE(walker.First());
    EXPECT_EQ(GetLastErrorMessage(), "No batch folders.");
}

TEST(MessageFiles, CopyAndMoveKeepTheCreationTime)
{
    fs::path root = testsupport::MakeScratchFolder("copy");
    fs::path source = root / "in" / "7.eml";
    fs::create_directories(source.parent_path());
    testsupport::WriteFileBytes(source, "message\r\n");
    const std::time_t made = std::time(nullptr) - 86400;
    ASSERT_TRUE(SetFileCreationTimeEx(source, made));

    CBatchFolder target;
    target.Open(root / "target");
    fs::path copy;
    ASSERT_TRUE(target.CopyMessage(source, false, true, copy));
    EXPECT_TRUE(fs::exists(source));
    fs::path moved;
    ASSERT_TRUE(target.CopyMessage(source, true, true, moved));
    EXPECT_FALSE(fs::exists(source));
    for (const fs::path& file : {copy, moved}) {
        std::time_t created = 0;
        ASSERT_TRUE(GetFileCreationTimeEx(file, created));
        EXPECT_EQ(created, made);
        EXPECT_EQ(testsupport::ReadFileBytes(file), "message\r\n");
    }
    EXPECT_NE(copy, moved);
}

TEST(MessageFiles, MoveAllToStopsAtAFailureAndDeletesNoBatch)
{
    fs::path root = testsupport::MakeScratchFolder("moveall");
    CBatchFolder source;
    source.Open(root / ".Queue");
    fs::path file;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(source.SaveMessage("m" + std::to_string(i) + "\n", file));

    testsupport::WriteFileBytes(root / "blocker", "a file where the target folder should be");
    CBatchFolder broken;
    broken.Open(root / "blocker" / "queue");
    EXPECT_FALSE(source.MoveAllTo(broken));
    EXPECT_EQ(FilesIn(root / ".Queue", ".eml", true).size(), 3u);
    EXPECT_EQ(source.GetBatchNames().size(), 1u);

    CBatchFolder target;
    target.Open(root / "queue");
    ASSERT_TRUE(source.MoveAllTo(target));
    EXPECT_EQ(FilesIn(root / "queue", ".eml", true).size(), 3u);
    EXPECT_TRUE(FilesIn(root / ".Queue", "", true).empty());
}

TEST(MessageFiles, AnEmptiedBatchGoesAndOneWithMessagesStays)
{
    fs::path root = testsupport::MakeScratchFolder("remove");
    CBatchFolder folder;
    folder.Open(root);
    fs::path first;
    fs::path second;
    ASSERT_TRUE(folder.SaveMessage("1\n", first));
    ASSERT_TRUE(folder.SaveMessage("2\n", second));
    ASSERT_TRUE(folder.RemoveBatchIfEmpty(first));
    EXPECT_TRUE(fs::exists(first.parent_path()));
    fs::remove(first);
    fs::remove(second);
    testsupport::WriteFileBytes(fs::path(second.string() + ".part"), "being written");
    ASSERT_TRUE(folder.RemoveBatchIfEmpty(second)); // an unfinished message keeps it
    EXPECT_TRUE(fs::exists(second.parent_path()));
    fs::remove(second.string() + ".part");
    ASSERT_TRUE(folder.RemoveBatchIfEmpty(second));
    EXPECT_FALSE(fs::exists(second.parent_path()));
    EXPECT_TRUE(folder.GetBatchNames().empty());
}

// The names of message files that were created or written under their final name, as inotify
// reports them: a message file may only ever appear by being renamed into place.
std::vector<std::string> MessagesWrittenInPlace(int inotify)
{
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        ssize_t got = read(inotify, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (char* at = buffer; at < buffer + got;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            std::string name = event->len > 0 ? event->name : "";
            if (name.ends_with(".eml") && (event->mask & (IN_CREATE | IN_MODIFY)))
                names.push_back(name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}

TEST(MessageFiles, WalkingWhileSavingNeverMeetsAPartialMessage)
{
    fs::path queue = testsupport::MakeScratchFolder("concurrent");
    CBatchFolder folder;
    folder.Open(queue);
    fs::path first;
    ASSERT_TRUE(folder.SaveMessage(CheckableMessage(10), first));
    int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, first.parent_path().c_str(),
                                IN_CREATE | IN_MODIFY | IN_MOVED_TO),
              0);

    const int total = 150;
    std::atomic<bool> done{false};
    std::atomic<bool> walking{false};
    std::atomic<int> failures{0};
    // The saving waits for the first walk: a writer that ran to its end before the walker began
    // would leave no walk beside it.
    std::thread writer([&] {
        walking.wait(false);
        fs::path file;
        const std::string message = CheckableMessage(2000);
        for (int i = 0; i < total; ++i) {
            if (!folder.SaveMessage(message, file))
                ++failures;
        }
        done = true;
    });
    int checked = 0;
    int incomplete = 0;
    while (!done) {
        walking = true;
        walking.notify_one();
        CMessageIterator walker;
        walker.OpenFolder(queue);
        fs::path current;
        do {
            if (!walker.GetCurrentMessage(current))
                continue;
            std::string bytes;
            try {
                bytes = testsupport::ReadFileBytes(current);
            } catch (const std::exception&) {
                continue;
            }
            ++checked;
            if (!IsCompleteMessage(bytes))
                ++incomplete;
        } while (walker.Next());
    }
    writer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(incomplete, 0);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(FilesIn(queue, ".eml", true).size(), static_cast<std::size_t>(total + 1));
    EXPECT_EQ(MessagesWrittenInPlace(inotify), std::vector<std::string>{});
    close(inotify);
}

TEST(MessageFiles, AKilledWriterLeavesOnlyWholeMessagesAndRemovableParts)
{
    fs::path queue = testsupport::MakeScratchFolder("crash");
    std::mt19937 random(12345);
    // At least eight kills, and on until some messages were completed (slow builds need longer).
    for (int round = 0; round < 8 || (round < 60 && FilesIn(queue, ".eml", true).size() < 2);
         ++round) {
        pid_t child = testsupport::StartChild([&queue] {
            CBatchFolder folder;
            folder.Open(queue);
            fs::path file;
            const std::string message = CheckableMessage(50000);
            for (;;) {
                folder.SaveMessage(message, file);
                testsupport::ReportProgress();
            }
        });
        ASSERT_GT(child, 0);
        const auto least = static_cast<useconds_t>(20'000 + 10'000 * round);
        EXPECT_TRUE(testsupport::KillAtRandom(child, random, least, least + 60'000))
            << "the writer stopped on its own";
    }
    std::vector<fs::path> messages = FilesIn(queue, ".eml", true);
    ASSERT_FALSE(messages.empty());
    for (const fs::path& message : messages)
        EXPECT_TRUE(IsCompleteMessage(testsupport::ReadFileBytes(message))) << message;

    // Parts of killed writers are removed; one whose writer still holds it stays.
    fs::path batch = messages.front().parent_path();
    fs::path held = batch / "424242.eml.part";
    testsupport::WriteFileBytes(held, "a writer at work");
    int holder = open(held.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    for (const auto& entry : fs::directory_iterator(queue)) {
        if (entry.is_directory())
            RemoveAbandonedMessageParts(entry.path());
    }
    std::vector<fs::path> parts = FilesIn(queue, ".part", true);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], held);
    close(holder);
}

} // namespace
