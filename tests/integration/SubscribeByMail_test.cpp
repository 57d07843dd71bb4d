// A subscription request by mail, end to end in the assembled engine on loopback: the request
// lies in the list's POP3 mailbox on a real Dovecot, one full cycle downloads it, the list's
// built-in rules (double opt-in) make the sender a member and answer with the confirmation
// request, the request leaves the server only once it is stored, and the job daemon and send
// threads hand the confirmation, marked as an automatic reply, to a real SMTP server (aiosmtpd).
// A request that is itself an automatic reply makes a member too, but gets no answer.
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/ServerStatus.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "receivedaemon/IncomingMailManager.h"
#include "utility/log/LogFile.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "EngineTestSupport.h"
#include "OptInListSupport.h"
#include "PopTestSupport.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

std::string ReadLog()
{
    return testsupport::ReadFileBytes(GetLogFilePath());
}

// Looks at the POP3 mailbox and the list's members at the two moments that decide whether a
// request can be lost: each time a message is stored in the inbox, and when the removal stage
// has deleted from the server. Called on the engine thread, right after the step.
class RemovalWatch : public IServerStatusSink {
public:
    RemovalWatch(testsupport::DovecotServer& server, std::string user, DataLayer::CMailingList list)
        : server_(server), user_(std::move(user)), list_(std::move(list))
    {
    }

    void OnServerStatus(int code, int value) override
    {
        if (code == static_cast<int>(ServerStatus::MessageReceived)) {
            std::lock_guard lock(mutex_);
            onServerWhenStored_.push_back(server_.Messages(user_).size());
        } else if (code == static_cast<int>(ServerStatus::MessagesDeleted) && value > 0) {
            const std::size_t left = server_.Messages(user_).size();
            const bool members = list_.GetMembers().LoadByEmail("dan@example.org") &&
                                 list_.GetMembers().LoadByEmail("eve@example.org");
            std::lock_guard lock(mutex_);
            deletions_.push_back({value, left, members});
        }
    }

    struct Deletion {
        int deleted;
        std::size_t leftOnServer;
        bool membersStored;
    };
    std::vector<std::size_t> OnServerWhenStored()
    {
        std::lock_guard lock(mutex_);
        return onServerWhenStored_;
    }
    std::vector<Deletion> Deletions()
    {
        std::lock_guard lock(mutex_);
        return deletions_;
    }

private:
    testsupport::DovecotServer& server_;
    const std::string user_;
    DataLayer::CMailingList list_;
    std::mutex mutex_; // guards onServerWhenStored_ and deletions_
    std::vector<std::size_t> onServerWhenStored_;
    std::vector<Deletion> deletions_;
};

// The value of the first header line of the field in the message text; "" without one.
std::string FieldOf(const std::string& text, const std::string& field)
{
    const std::string key = "\n" + field + ": ";
    const std::string headerText = "\n" + text.substr(0, text.find("\r\n\r\n"));
    const auto start = headerText.find(key);
    if (start == std::string::npos)
        return "";
    const auto valueStart = start + key.size();
    return headerText.substr(valueStart, headerText.find('\r', valueStart) - valueStart);
}

class SubscribeByMail : public poptest::DovecotTest {};

TEST_F(SubscribeByMail, ARequestEndsAsAMemberAndAMarkedConfirmationAtTheSmtpServer)
{
    std::string missing = testsupport::SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // Plain SMTP: the process trusts Dovecot's CA, not the SMTP server's.
    testsupport::SmtpServerOptions plain;
    plain.startTls = false;
    testsupport::SmtpTestServer smtp(plain);
    TrimLogFile(0);
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);

    const std::string outgoing =
        enginetest::AddSmtpAccount(GetRegistrySendDaemon(registry), smtp.Port());
    ASSERT_FALSE(outgoing.empty()) << GetLastErrorMessage();
    std::optional<optintest::OptInList> optIn =
        optintest::AddOptInList(registry, user_, outgoing);
    ASSERT_TRUE(optIn) << GetLastErrorMessage();
    DataLayer::CMailingList list = optIn->list;

    const std::string to = "To: " + user_ + "@example.test\r\n";
    server_->Deliver(user_, "From: Dan Reed <dan@example.org>\r\n" + to +
                                "Subject: subscribe\r\nMessage-ID: <dan@example.org>\r\n\r\n"
                                "Please add me.\r\n");
    server_->Deliver(user_, "From: Eve <eve@example.org>\r\n" + to +
                                "Subject: subscribe\r\nAuto-Submitted: auto-replied\r\n"
                                "Message-ID: <eve@example.org>\r\n\r\nOut of office.\r\n");
    auto watch = std::make_shared<RemovalWatch>(*server_, user_, list);
    std::shared_ptr<IServerStatusSink> previousSink = SetServerStatusSink(watch);

    // One full cycle is due at once, the next in ten hours.
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(600, Settings::Service::Period);
    SetSettingInt(0, Settings::Service::LastCompleted);
    Engine& engine = GetEngine();
    engine.Restart(false);
    // The cycle ends with the removal from the server; the confirmation may leave before or
    // after it.
    EXPECT_TRUE(enginetest::WaitUntil(
        [&] { return !smtp.Messages().empty() && !watch->Deletions().empty(); }))
        << ReadLog();
    // All the cycle composed has gone out: a wrong second message would be among what arrived.
    EXPECT_TRUE(enginetest::WaitUntil([&] { return enginetest::NothingWaitsToBeSent(registry); }))
        << ReadLog();
    engine.StopAll(false);
    SetServerStatusSink(previousSink);

    // Both requests made members waiting for confirmation.
    for (const char* email : {"dan@example.org", "eve@example.org"}) {
        std::unique_ptr<MemberDaemon::MemberRecord> member = list.GetMembers().LoadByEmail(email);
        ASSERT_NE(member, nullptr) << email << "\n" << ReadLog();
        EXPECT_FALSE(member->IsActive()) << email;
    }
    // Stored while still on the server; deleted only when both were members.
    EXPECT_THAT(watch->OnServerWhenStored(), ElementsAre(2u, 2u));
    const std::vector<RemovalWatch::Deletion> deletions = watch->Deletions();
    ASSERT_EQ(deletions.size(), 1u) << ReadLog();
    EXPECT_EQ(deletions[0].deleted, 2);
    EXPECT_EQ(deletions[0].leftOnServer, 0u);
    EXPECT_TRUE(deletions[0].membersStored);
    EXPECT_THAT(server_->Messages(user_), IsEmpty());

    // Exactly one confirmation, to Dan, marked as an automatic reply.
    const std::vector<testsupport::ReceivedSmtpMessage> sent = smtp.Messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].recipients, ElementsAre("dan@example.org"));
    // From the list's address, which the shipped request cannot name itself.
    EXPECT_EQ(sent[0].from, user_ + "@example.test");
    EXPECT_EQ(FieldOf(sent[0].content, "From"), user_ + "@example.test");
    EXPECT_THAT(FieldOf(sent[0].content, "To"), HasSubstr("dan@example.org"));
    // With the tracking id an answer is recognised by.
    EXPECT_THAT(
        FieldOf(sent[0].content, "Subject"),
        testing::MatchesRegex("Please confirm your subscription to Garden News \\[[0-9]+\\]"));
    EXPECT_EQ(FieldOf(sent[0].content, "Auto-Submitted"), "auto-replied") << sent[0].content;
    const std::string log = ReadLog();
    EXPECT_THAT(log, HasSubstr("Not replying to \"eve@example.org\""));

    // Nothing for Eve waits anywhere: the job store holds Dan's reply, sent.
    JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(registry);
    std::vector<std::string> recipients;
    int unsent = 0;
    jobs.ForEachJob([&](JobDaemon::Job& job) {
        job.ForEachRecipient(
            [&](JobDaemon::Recipient& recipient) { recipients.push_back(recipient.GetEmail()); });
        unsent += job.GetRecipientCount() - job.GetSentCount();
    });
    EXPECT_THAT(recipients, ElementsAre("dan@example.org"));
    EXPECT_EQ(unsent, 0);
    EXPECT_THAT(log, Not(HasSubstr("[FATAL]")));

    optIn->incoming.reset();
    // As the application's exit does: the outbox's sender threads end with the stores.
    registry.CloseStores();
}

} // namespace
