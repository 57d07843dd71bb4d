// The outgoing mail queue over a stand-in outbox: capacity and refill, the header fields of a
// queued message, priority queueing, the sent and failed signals, and the Date zone under fixed
// time zones.
#include "engine/OutgoingMailQueue.h"

#include "ZoneScope.h"
#include "engine/EngineRegistry.h"
#include "engine/JobDaemonException.h"
#include "engine/OutgoingHeaders.h"

#include "datalayer/PrivateHeaders.h"
#include "support/FakeOutbox.h"
#include "support/TestSupport.h"
#include "utility/log/LogFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the message back from the outbox folder, so the checks see what was stored and not the
// object passed to the queue.
CMessage Parsed(const fs::path& file)
{
    CMessage message;
    message.Parse(testsupport::ReadFileBytes(file));
    return message;
}

// Two accounts differ only in the flag given to AddAccount: acct1 can take priority messages,
// acct2 cannot.
class Queue : public testing::Test {
protected:
    void SetUp() override
    {
        outbox_.AddAccount("acct1", true);
        outbox_.AddAccount("acct2", false);
        // A test below stores a mailer name of its own, which must not carry over into the next
        // one.
        SetSettingString("", Settings::Service::Mailer);
    }

    CMessage Message()
    {
        CMessage message;
        message.SetFrom("List Owner <owner@lists.example>");
        message.SetTo("ann@example.com");
        message.SetSubject("Issue 7");
        message.SetBody("Hello", false);
        return message;
    }

    // The order of these two members matters: the queue is built on the outbox and connects to it,
    // so the outbox must be constructed first and destroyed last.
    FakeOutbox outbox_{testsupport::MakeScratchFolder("outbox")};
    OutgoingMailQueue queue_{outbox_};
};

// Free capacity stays at 0 until the queue has drained to the threshold, and then covers
// everything up to the capacity. With 150 and 50, 51 queued messages give 0 and 50 give 100, so a
// refill comes as one large batch instead of one message for each one sent.
TEST_F(Queue, RefillsInBatchesOnceDrainedToTheThreshold)
{
    struct Step {
        int fill;
        int drain;
        int queued;
        int freeCapacity;
    };
    // Each row continues from the queue the previous one left: 0, 50, 51, 150, 51, 50. The count
    // 51 occurs once while filling and once while draining, and gives no room either way.
    const std::vector<Step> steps = {
        {0, 0, 0, 150},  {50, 0, 50, 100}, {1, 0, 51, 0},
        {99, 0, 150, 0}, {0, 99, 51, 0},   {0, 1, 50, 100},
    };
    for (const Step& step : steps) {
        outbox_.Fill("acct1", step.fill);
        outbox_.Drain("acct1", step.drain);
        EXPECT_EQ(queue_.GetQueuedCount("acct1"), step.queued);
        EXPECT_EQ(queue_.GetFreeCapacity("acct1"), step.freeCapacity) << step.queued << " queued";
        // Being full depends on the capacity alone, so at 51 the queue is not full and yet offers
        // no room.
        EXPECT_EQ(queue_.IsFull("acct1"), step.queued >= 150);
        const auto room = queue_.GetRoom("acct1");
        EXPECT_EQ(room.queued, step.queued);
        EXPECT_EQ(room.free, step.freeCapacity);
    }
    EXPECT_EQ(queue_.GetFreeCapacity("no-such-account"), 150) << "no folder counts as empty";
    queue_.SetRefillThreshold(10);
    queue_.SetCapacity(60);
    // The 50 messages still queued are above the new threshold of 10. Draining 40 reaches it, and
    // the room is then 60 - 10 = 50.
    EXPECT_EQ(queue_.GetFreeCapacity("acct1"), 0);
    outbox_.Drain("acct1", 40);
    EXPECT_EQ(queue_.GetFreeCapacity("acct1"), 50);
}

// The template brings its own values for fields that the queue must set or drop, so each check
// shows that the old value did not get through. The work is done on a copy, which lets a caller
// queue the same message again.
TEST_F(Queue, AQueuedMessageGetsTheStandardFields)
{
    CMessage message = Message();
    message.SetHeader("Date", "Mon, 01 Jan 2001 00:00:00 +0000");
    message.SetHeader("X-Mailer", "Template Mailer");
    message.SetHeader("Mime-Version", "0.9");
    message.SetHeader("X-MimeOLE", "Produced By Some Other Client");
    message.SetHeader("Message-ID", "<template@lists.example>");
    ASSERT_TRUE(queue_.Enqueue("acct1", "bounces@lists.example", message));
    EXPECT_EQ(message.GetHeader("X-Mailer"), "Template Mailer") << "the caller's copy stays";

    auto files = outbox_.Files(outbox_.Root() / "acct1");
    ASSERT_EQ(files.size(), 1u);
    CMessage stored = Parsed(files[0]);
    // The date is the time of queueing, so the test can only tell that the template's date was
    // replaced.
    EXPECT_NE(stored.GetHeader("Date"), "Mon, 01 Jan 2001 00:00:00 +0000");
    EXPECT_EQ(stored.GetHeader("X-Mailer"), "Pursuivo 4.5.2324");
    EXPECT_EQ(stored.GetHeader("X-MimeOLE"), "");
    EXPECT_TRUE(std::regex_match(stored.GetHeader("Message-ID"),
                                 std::regex("<[0-9A-F]{32}@lists\\.example>")))
        << stored.GetHeader("Message-ID");
    EXPECT_EQ(stored.GetHeader("Mime-Version"), "1.0");
    // The loop fields carry the bare address, without the sender's display name.
    EXPECT_EQ(stored.GetHeader("X-Loop"), "owner@lists.example");
    EXPECT_EQ(stored.GetHeader("X-WQ-Loop"), "owner@lists.example");
    EXPECT_EQ(stored.GetHeader(kReturnPathOverrideField), "bounces@lists.example");
    EXPECT_EQ(stored.GetBody(), "Hello");
}

// Every copy of one template gets an identifier of its own, in the sender's domain where it has
// a usable one.
TEST_F(Queue, EachQueuedCopyHasItsOwnMessageId)
{
    // The repeated sender shows that uniqueness does not come from the address. The last two have
    // no usable domain: one has none at all, the other has a space in it.
    const std::string senders[] = {"owner@lists.example", "owner@lists.example", "owner",
                                   "o@bad domain"};
    std::set<std::string> ids;
    for (const std::string& from : senders) {
        CMessage message = Message();
        message.SetFrom(from);
        message.SetHeader("Message-ID", "<template@lists.example>");
        ASSERT_TRUE(queue_.Enqueue("acct1", "", message));
    }
    for (const fs::path& file : outbox_.Files(outbox_.Root() / "acct1")) {
        CMessage stored = Parsed(file);
        std::string id = stored.GetHeader("Message-ID");
        EXPECT_TRUE(std::regex_match(id, std::regex("<[0-9A-F]{32}@[^ @<>]+>"))) << id;
        // The expectation comes from the stored message's own sender, so the order in which the
        // files are listed does not matter.
        EXPECT_EQ(id.ends_with("@lists.example>"), stored.GetFromAddress() == "owner@lists.example")
            << id;
        ids.insert(id);
    }
    // The set drops duplicates, so its size equals the number of senders only if no two
    // identifiers agree.
    EXPECT_EQ(ids.size(), std::size(senders));
}

// The configured name replaces only the product name, and the version is still appended. The
// override field set by the caller comes through unchanged.
TEST_F(Queue, AConfiguredMailerNameAndNoReturnPath)
{
    SetSettingString("Pursuivo Mail", Settings::Service::Mailer);
    CMessage message = Message();
    message.SetHeader(kReturnPathOverrideField, "kept@lists.example");
    ASSERT_TRUE(queue_.Enqueue("acct1", "", message));
    CMessage stored = Parsed(outbox_.Files(outbox_.Root() / "acct1").at(0));
    EXPECT_EQ(stored.GetHeader("X-Mailer"), "Pursuivo Mail 4.5.2324");
    EXPECT_EQ(stored.GetHeader("X-MimeOLE"), "");
    EXPECT_EQ(stored.GetHeader(kReturnPathOverrideField), "kept@lists.example");
}

// Priority messages lie in a subfolder of the account and use up none of its capacity: the count
// stays 0 with one of them waiting.
TEST_F(Queue, PriorityMessagesNeedThePriorityFolderAndAreNotCounted)
{
    ASSERT_TRUE(queue_.EnqueuePriority("acct1", "", Message()));
    EXPECT_EQ(outbox_.Files(outbox_.Root() / "acct1" / ".Priority").size(), 1u);
    EXPECT_EQ(queue_.GetQueuedCount("acct1"), 0);

    // Without the priority folder the message is refused and does not slip into the ordinary queue
    // instead.
    EXPECT_FALSE(queue_.EnqueuePriority("acct2", "", Message()));
    EXPECT_TRUE(outbox_.Files(outbox_.Root() / "acct2").empty());
    EXPECT_THROW(queue_.ForEachQueuedMessage("acct2", [](const CMimeHeader&) {}),
                 JobDaemon::Exception);

    // This one is queued after the priority message but visited before it, so the walk goes by
    // folder and not by time of queueing.
    CMessage normal = Message();
    normal.SetSubject("Normal");
    ASSERT_TRUE(queue_.Enqueue("acct1", "", normal));
    std::vector<std::string> subjects;
    queue_.ForEachQueuedMessage("acct1", [&](const CMimeHeader& header) {
        subjects.push_back(header.GetValue("Subject"));
    });
    EXPECT_EQ(subjects, (std::vector<std::string>{"Normal", "Issue 7"})) << "queue, then priority";

    std::vector<std::string> accounts;
    queue_.ForEachAccount([&](const std::string& id) { accounts.push_back(id); });
    EXPECT_EQ(accounts, (std::vector<std::string>{"acct1", "acct2"}));
}

// The message carries "old price" from the moment the file is attached. The update field asks the
// queue to read the file again, and the path field on the part says where it is.
TEST_F(Queue, UpdatedAttachmentsAreReadAgainOnQueueing)
{
    fs::path file = testsupport::MakeScratchFolder("attachment") / "price.txt";
    testsupport::WriteFileBytes(file, "old price");
    CMessage message = Message();
    message.AddAttachment(file);
    message.GetAttachment(0)->SetHeaderValue(kAttachmentPathField, file.string());
    message.SetHeader(kUpdateAttachmentsField, "1");
    testsupport::WriteFileBytes(file, "new price");

    ASSERT_TRUE(queue_.Enqueue("acct1", "", message));
    CMessage stored = Parsed(outbox_.Files(outbox_.Root() / "acct1").at(0));
    ByteVector bytes;
    stored.GetAttachment(0)->GetDecodedBody(bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new price");
}

TEST_F(Queue, SentAndFailedMessagesAreSignalledWithTheirHeader)
{
    ASSERT_TRUE(queue_.Enqueue("acct1", "", Message()));
    fs::path file = outbox_.Files(outbox_.Root() / "acct1").at(0);
    std::vector<std::string> events;
    // The connection is kept so that this listener can be removed at the end of the test.
    auto sent = queue_.ConnectSent([&](const std::string& id, const CMimeHeader& header) {
        events.push_back("sent " + id + " " + header.GetValue("Subject"));
    });
    queue_.ConnectFailed(
        [&](const std::string& id, const CMimeHeader& header, const std::string& error) {
            events.push_back("failed " + id + " " + header.GetValue("Subject") + " " + error);
        });
    // Emptied here so that the log checks below find only what these reports wrote.
    TrimLogFile(0);

    outbox_.ReportSent("acct1", file);
    outbox_.ReportFailed("acct1", file, "550 no such user");
    // The file of this report does not exist, so no header can be read. The signal is still
    // raised, with an empty header, which is why the last event ends in a space, and the error
    // goes to the log with the file's name.
    outbox_.ReportSent("acct1", file.parent_path() / "gone.eml");
    EXPECT_EQ(events,
              (std::vector<std::string>{"sent acct1 Issue 7",
                                        "failed acct1 Issue 7 550 no such user", "sent acct1 "}));
    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    EXPECT_NE(log.find("[ERROR]"), std::string::npos);
    EXPECT_NE(log.find("gone.eml"), std::string::npos) << log;

    sent.disconnect();
    outbox_.ReportSent("acct1", file);
    EXPECT_EQ(events.size(), 3u);
}

// The queue adds one handler to the outbox and takes it away in its destructor. A handler left
// behind would be called on a queue that no longer exists.
TEST(QueueLifetime, TheQueueListensToTheOutboxWhileItLives)
{
    FakeOutbox outbox(testsupport::MakeScratchFolder("outbox"));
    {
        OutgoingMailQueue queue(outbox);
        EXPECT_EQ(outbox.HandlerCount(), 1u);
    }
    EXPECT_EQ(outbox.HandlerCount(), 0u);
}

TEST(QueueInRegistry, IsBuiltOverTheSendDaemonsStore)
{
    class FolderRegistry : public EngineRegistry {
    public:
        fs::path GetDataFolder() override { return folder; }
        fs::path folder = testsupport::MakeScratchFolder("registry");
    };
    FolderRegistry registry;
    // Only observes the store: the factory hands ownership over, so the pointer is valid no longer
    // than the registry keeps the store.
    FakeOutbox* outbox = nullptr;
    registry.RegisterStore(EngineStoreSlot::SendDaemon, [&](EngineContext&) {
        auto store = std::make_unique<FakeOutbox>(testsupport::MakeScratchFolder("outbox"));
        outbox = store.get();
        return store;
    });
    OutgoingMailQueue& queue = registry.GetOutgoingMailQueue();
    EXPECT_EQ(&registry.GetOutgoingMailQueue(), &queue);
    ASSERT_NE(outbox, nullptr);
    // Asking twice gave the same queue, and a single handler confirms that no second one was
    // attached to the store.
    EXPECT_EQ(outbox->HandlerCount(), 1u);
}

// Reads the fields as UTC whatever zone is in effect, unlike mktime, so the times in the table
// stay fixed. The tm structure counts years from 1900 and months from 0.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return timegm(&time);
}

TEST(DateHeader, WritesLocalTimeWithTheZoneInEffect)
{
    struct Case {
        const char* zone;
        std::time_t time;
        const char* expected;
    };
    // In POSIX zone strings the sign is reversed: "EST5" lies five hours behind UTC and "CET-1"
    // one hour ahead. The rows cover summer and winter time, a local date that moves into the next
    // day or year, and half-hour offsets on both sides. For "IST-5:30", 20:00 on 31 December
    // becomes 01:30 on 1 January 2025.
    const std::vector<Case> cases = {
        {"UTC0", Utc(2024, 3, 14, 9, 5, 7), "Thu, 14 Mar 2024 09:05:07 +0000"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 7, 1, 10, 0, 0),
         "Mon, 01 Jul 2024 12:00:00 +0200"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2024, 1, 5, 23, 30, 0),
         "Sat, 06 Jan 2024 00:30:00 +0100"},
        {"EST5", Utc(2024, 7, 1, 10, 0, 0), "Mon, 01 Jul 2024 05:00:00 -0500"},
        {"IST-5:30", Utc(2024, 12, 31, 20, 0, 0), "Wed, 01 Jan 2025 01:30:00 +0530"},
        {"NST3:30", Utc(2024, 2, 29, 3, 30, 0), "Thu, 29 Feb 2024 00:00:00 -0330"},
    };
    for (const Case& row : cases) {
        // Built anew for each row, so that the formatting below runs under that row's zone.
        ZoneScope zone(row.zone);
        EXPECT_EQ(FormatDateHeader(row.time), row.expected) << row.zone;
    }
}

} // namespace
