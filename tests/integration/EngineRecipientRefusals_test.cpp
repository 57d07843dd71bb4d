// The assembled engine against a real SMTP server (aiosmtpd) that refuses recipients: a refusal
// is final only where it says the recipient's own mailbox does not exist or is disabled; every
// other is tried again up to the count, whichever sender or server it speaks of.
#include "engine/EngineThreads.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "EngineTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class EngineRecipientRefusals : public enginetest::AssembledEngineTest {};

// Each recipient of one job is refused at RCPT TO with its own reply, of one line or several. Those
// the reply says do not exist or are disabled, on every line that carries a status, are given up at
// the first refusal; every other refusal (of the sender, the account, the server's state, the
// protocol, a policy, a full mailbox, a bare code, a status not written whole, a policy beside the
// recipient's status) is tried again up to the count, and only then given up. The log tells the
// reply's last line.
TEST_F(EngineRecipientRefusals, OnlyARefusalOfTheRecipientsOwnMailboxIsGivenUpAtOnce)
{
    struct Case {
        const char* local;
        const char* reply;
        bool atOnce;
    } cases[] = {
        {"nouser", "550 5.1.1 No such user here", true},
        {"nosystem", "550 5.1.2 Bad destination system address", true},
        {"badsyntax", "553 5.1.3 Bad destination mailbox address syntax", true},
        {"moved", "551 5.1.6 Mailbox has moved", true},
        {"nullmx", "556 5.1.10 Recipient address has null MX", true},
        {"disabled", "550 5.2.1 Mailbox disabled, not accepting messages", true},
        {"badsender", "553 5.1.7 Bad sender address syntax", false},
        {"sendercode", "550 5.1.1 <list@example.test>: Sender address rejected: User unknown", false},
        {"sendersystem", "550 5.1.8 Bad sender's system address", false},
        {"envelopefrom", "550 5.1.1 Envelope from address rejected", false},
        {"originator", "550 5.1.1 Originator unknown", false},
        {"notified", "550 5.1.1 User unknown; sender notified", true},
        {"senderlabel", "550 5.1.1 Recipient unknown. Sender: list@example.test", true},
        {"senders", "550 5.2.1 Mailbox disabled; senders are notified", true},
        {"fromaddress", "550 5.1.1 From address list@example.test unknown to this relay", false},
        {"mailfromtaken", "550 5.1.1 User unknown (MAIL FROM was accepted)", true},
        {"full", "552 5.2.2 Mailbox full", false},
        {"system", "554 5.3.0 Other mail system problem", false},
        {"routing", "554 5.4.6 Routing loop detected", false},
        {"protocol", "501 5.5.2 Syntax error in parameters", false},
        {"relay", "554 5.7.1 Relay access denied", false},
        {"bare", "550 User unknown", false},
        {"nearby", "550 5.1.11 Not a code of the recipient's mailbox", false},
        {"twodigits", "550 05.1.1 No such user here", false},
        {"prose", "550-The account you tried to reach does not exist.\r\n550-Please check the address.\r\n"
                  "550 5.1.1 No such user",
         true},
        {"twice", "550-5.1.1 No such user\r\n550 5.2.1 Mailbox disabled", true},
        {"policyfirst", "550-5.7.1 Message refused by policy\r\n550 5.1.1 No such user", false},
        {"policylast", "550-5.1.1 No such user\r\n550 5.7.1 Message refused by policy", false},
    };
    std::string faults;
    std::vector<std::string> recipients;
    for (const Case& test : cases) {
        recipients.push_back(std::string(test.local) + "@example.test");
        faults += std::string(faults.empty() ? "{" : ", ") + testsupport::JsonString("RCPT " + recipients.back()) +
                  ": " + testsupport::JsonString(test.reply);
    }
    server_->SetFaults(faults + "}");
    testsupport::LogCapture log;
    const std::string account = AddServerAccount();
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    // One retry, at once.
    SetSettingInt(0, Settings::Service::MinSendRetry);
    SetSettingInt(1, Settings::Service::OutgoingRetryCount);
    enginetest::AddJob(registry_, enginetest::AddSendingList(registry_, "News", account), "Issue 2", recipients);
    auto gaveUp = [&](const std::string& recipient) {
        return log.Containing("Giving up sending message \"Issue 2\" to " + recipient);
    };

    Engine& engine = GetEngine();
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return std::all_of(recipients.begin(), recipients.end(),
                           [&](const std::string& recipient) { return !gaveUp(recipient).empty(); });
    }));
    engine.StopAll(false);

    for (std::size_t index = 0; index < recipients.size(); ++index) {
        const Case& test = cases[index];
        const std::string& recipient = recipients[index];
        SCOPED_TRACE(test.reply);
        const std::vector<std::string> lines = gaveUp(recipient);
        ASSERT_EQ(lines.size(), 1u);
        const std::string reply = test.reply;
        const std::size_t lastLine = reply.rfind('\n');
        const std::string tail = std::string(test.atOnce ? ": Failed for good: " : " (too many retries): ") +
                                 "The RCPT command failed. The specified account does not exsist. Details: " +
                                 (lastLine == std::string::npos ? reply : reply.substr(lastLine + 1));
        EXPECT_NE(lines[0].find(recipient + tail), std::string::npos) << lines[0];
        EXPECT_EQ(log.Containing(" to " + recipient + "; will retry later").size(), test.atOnce ? 0u : 1u);
        EXPECT_EQ(server_->CountCommands("RCPT " + recipient), test.atOnce ? 1 : 2);
    }
    EXPECT_TRUE(server_->Messages().empty());
}

} // namespace
