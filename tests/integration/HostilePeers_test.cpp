// The POP3 and SMTP clients against servers that misbehave on purpose: a scripted asyncio peer on
// loopback plays each misbehaviour of a table, and each case asserts the bound that holds it: the
// time the client may spend (computed from its settings), the bytes it keeps, the memory it takes.
#include "receivedaemon/PopConnection.h"
#include "receivedaemon/PopMessageReceiverImpl.h"
#include "senddaemon/SmtpClientImpl.h"
#include "utility/net/ClientCodes.h"
#include "utility/runtime/LastError.h"

#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using ReceiveDaemon::Implementation::PopConnection;
using ReceiveDaemon::Implementation::PopMessageReceiverImpl;
using testsupport::JsonString;
using testsupport::ScriptedPeer;
namespace ClientCode = Utility::ClientCode;

constexpr int kTimeout = 1; // seconds, for every client here
// What scheduling on a busy machine may add to a bound.
constexpr auto kGrace = std::chrono::seconds(5);

std::string Send(const std::string& text)
{
    return "[\"send\", " + JsonString(text) + "]";
}

std::string Repeat(const std::string& text, double seconds, int count)
{
    return "[\"repeat\", " + JsonString(text) + ", " + std::to_string(seconds) + ", " + std::to_string(count) + "]";
}

constexpr const char* kRead = "[\"read\"]";

// Greeting, USER, PASS, STAT with the count given, then UIDL.
std::string PopOpening(const std::string& statReply)
{
    return Send("+OK ready\r\n") + "," + kRead + "," + Send("+OK\r\n") + "," + kRead + "," + Send("+OK in\r\n") +
           "," + kRead + "," + Send(statReply) + "," + kRead;
}

// The UIDL answer of one message of 100 bytes, then LIST 1 and RETR 1.
std::string PopUpToRetr()
{
    return PopOpening("+OK 1 100\r\n") + "," + Send("+OK\r\n1 uid-1\r\n.\r\n") + "," + kRead + "," +
           Send("+OK 1 100\r\n") + "," + kRead + "," + Send("+OK\r\n");
}

std::chrono::seconds AnswerTime(std::uint64_t byteBound)
{
    return std::chrono::seconds(kTimeout + byteBound / PopConnection::kSlowestRate);
}

long MaxResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class HostilePeers : public testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = ScriptedPeer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }
};

// Bounds of a UIDL answer (3 lines of 128 bytes plus the margin) and of a RETR answer (100
// announced bytes, half again, plus the margin).
constexpr std::uint64_t kMargin = 64 * 1024;
constexpr std::uint64_t kUidlBound = 3 * 128 + kMargin;
constexpr std::uint64_t kRetrBound = 150 + kMargin;

TEST_F(HostilePeers, Pop3AnswersThatNeverEndAreCutByTheirDeadlineOrTheirByteBound)
{
    const std::string line1k = std::string(1000, 'x') + "\r\n";
    struct Case {
        const char* name;
        std::string script;
        bool retrieve; // RETR 1, else the UIDL listing
        int code;
        std::chrono::seconds bound;
    } cases[] = {
        // 300 lines 0.1 seconds apart: each comes well within the time-out of one line.
        {"UIDL a line at a time", PopOpening("+OK 3 300\r\n") + "," + Send("+OK\r\n") + "," +
                                      Repeat("1 uid-1\r\n", 0.1, 300),
         false, ClientCode::TimedOut, AnswerTime(kUidlBound)},
        {"UIDL flood", PopOpening("+OK 3 300\r\n") + "," + Send("+OK\r\n") + "," + Repeat("1 " + line1k, 0, 50000),
         false, ClientCode::AnswerTooLong, AnswerTime(kUidlBound)},
        {"RETR a line at a time", PopUpToRetr() + "," + Repeat("line\r\n", 0.1, 300), true, ClientCode::TimedOut,
         AnswerTime(kRetrBound)},
        {"RETR flood of 50 MB", PopUpToRetr() + "," + Repeat(line1k, 0, 50000), true, ClientCode::AnswerTooLong,
         AnswerTime(kRetrBound)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedPeer peer("[" + test.script + "]");
        auto traceFolder = testsupport::MakeScratchFolder("pop-trace");
        PopMessageReceiverImpl receiver;
        receiver.SetTrace(true, traceFolder);
        receiver.Configure("127.0.0.1", "ann", "secret", peer.Port(), kTimeout);
        ASSERT_TRUE(receiver.Connect()) << GetLastErrorMessage();

        auto started = Clock::now();
        std::string uid;
        bool succeeded = test.retrieve
                             ? receiver.RetrieveMessage(1, testsupport::MakeScratchFolder("download") / "m.tmp", "")
                             : receiver.GetMessageUid(1, uid);
        auto spent = Clock::now() - started;

        EXPECT_FALSE(succeeded);
        EXPECT_TRUE(GetLastErrorMessage().starts_with(Utility::ClientCodeText(test.code))) << GetLastErrorMessage();
        EXPECT_LT(spent, test.bound + kGrace);
        // The trace keeps what was read, no more, and only its owner may read it.
        auto trace = traceFolder / "PopTrace.txt";
        ASSERT_TRUE(std::filesystem::exists(trace));
        EXPECT_LT(std::filesystem::file_size(trace), 2 * kMargin);
        EXPECT_EQ(std::filesystem::status(trace).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

TEST_F(HostilePeers, Pop3MessageCountsSizeNothingBeforeTheListingIsRead)
{
    for (const char* count : {"60000000", "2147483647"}) {
        SCOPED_TRACE(count);
        ScriptedPeer peer("[" + PopOpening(std::string("+OK ") + count + " 300\r\n") + "," +
                          Send("+OK\r\n1 uid-1\r\n2 uid-2\r\n3 uid-3\r\n.\r\n") + ",[\"wait\"]]");
        PopMessageReceiverImpl receiver;
        receiver.Configure("127.0.0.1", "ann", "secret", peer.Port(), kTimeout);
        ASSERT_TRUE(receiver.Connect()) << GetLastErrorMessage();
        long before = MaxResidentKilobytes();
        std::string uid;
        EXPECT_TRUE(receiver.GetMessageUid(3, uid)) << GetLastErrorMessage();
        EXPECT_EQ(uid, "uid-3");
        EXPECT_FALSE(receiver.GetMessageUid(4, uid)); // counted, but never listed
        // A table sized by the count would take gigabytes; three lines take next to nothing.
        EXPECT_LT(MaxResidentKilobytes() - before, 64 * 1024);
    }
}

TEST_F(HostilePeers, SmtpRepliesAndStopsBoundTheOpeningOfASession)
{
    struct Case {
        const char* name;
        std::string script;
        int stopAtCheck; // the stop check says stop at its n-th call; 0: never
        int timeout;
        const char* text;
        std::chrono::seconds bound;
    } cases[] = {
        // 1000 continuation lines 0.05 seconds apart: each well within the time-out of one line.
        {"EHLO reply without end", Send("220 ready\r\n") + "," + kRead + "," + Repeat("250-more\r\n", 0.05, 1000), 0,
         kTimeout, "The HELLO command failed.", std::chrono::seconds(kTimeout)},
        {"greeting that never comes, then a stop", "[\"wait\"]", 3, 30, "Aborted by user.", std::chrono::seconds(1)},
        {"EHLO that never comes, then a stop", Send("220 ready\r\n") + ",[\"wait\"]", 5, 30, "Aborted by user.",
         std::chrono::seconds(1)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedPeer peer("[" + test.script + "]");
        SendDaemon::SmtpClientImpl client;
        int checks = 0;
        client.SetStopCheck([&] { return test.stopAtCheck != 0 && ++checks >= test.stopAtCheck ? 0 : 1; });
        auto started = Clock::now();
        EXPECT_FALSE(client.Connect("127.0.0.1", peer.Port(), test.timeout, "", ""));
        auto spent = Clock::now() - started;
        EXPECT_TRUE(GetLastErrorMessage().starts_with(test.text)) << GetLastErrorMessage();
        EXPECT_LT(spent, test.bound + kGrace);
    }
}

} // namespace
