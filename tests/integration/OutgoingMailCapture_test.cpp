// Mail as the program composes and queues it, captured at a real SMTP server (aiosmtpd) on
// loopback after each way out: both SMTP senders and direct delivery (dnsmasq answers the MX
// lookup). What mailbox providers and readers look for must arrive: an identifier of its own on
// every message, the list and threading fields the list owner put into the template with their
// merge fields filled, an automatic reply threaded under the message it answers, this program
// named as the mailer and no other client's fields.
#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "deliverydaemon/OriginalMessageVariables.h"
#include "engine/AutomaticReplyMark.h"
#include "engine/OutgoingHeaders.h"
#include "jobdaemon/Recipient.h"
#include "mime/Message.h"
#include "senddaemon/Configuration.h"
#include "senddaemon/DirectMessageSender.h"
#include "senddaemon/DnsClient.h"
#include "senddaemon/MessageSender.h"
#include "senddaemon/MxCache.h"
#include "senddaemon/MxRecordEnumerator.h"
#include "senddaemon/PopClientImpl.h"
#include "senddaemon/SmtpClientImpl.h"
#include "senddaemon/SmtpMessageSender2.h"
#include "senddaemon/SmtpMessageSender2Client.h"
#include "senddaemon/SmtpMessageSender3.h"
#include "utility/runtime/LastError.h"

#include "support/DnsmasqServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace SendDaemon;
using testsupport::DnsmasqServer;
using testsupport::SmtpServerOptions;
using testsupport::SmtpTestServer;
namespace fs = std::filesystem;

namespace {

// The template brings a Message-ID of its own and an X-Zqk-Source-Hint field, and neither may
// reach the wire. List-Unsubscribe is folded, with $(Email) on both lines, so a merge that missed
// the continuation line would show in the result.
const char* const kNewsletter = "From: Spring News <news@capture.test>\n"
                                "Subject: News for $(First-Name)\n"
                                "Message-ID: <template@capture.test>\n"
                                "List-Id: Spring News <spring.capture.test>\n"
                                "List-Unsubscribe: <https://capture.test/u?e=$(Email)>,\n"
                                " <mailto:leave@capture.test?subject=$(Email)>\n"
                                "List-Unsubscribe-Post: List-Unsubscribe=One-Click\n"
                                "Precedence: bulk\n"
                                "In-Reply-To: <issue-1@capture.test>\n"
                                "References: <issue-1@capture.test>\n"
                                "X-Zqk-Source-Hint: Spring\n"
                                "\n"
                                "Hello $(First-Name)\n";

// It has no Auto-Submitted, In-Reply-To or References, so the values checked on the sent reply can
// only come from the saved variables.
const char* const kReplyTemplate = "From: Spring News <news@capture.test>\n"
                                   "Subject: Re: $(Original-Subject)\n"
                                   "\n"
                                   "Please confirm.\n";

const char* const kAnswered = "From: Bob <bob@capture.test>\n"
                              "To: news@capture.test\n"
                              "Subject: subscribe\n"
                              "Message-ID: <join-7@capture.test>\n"
                              "References: <older@capture.test>\n"
                              "\n"
                              "Please add me.\n";

// Templates, the answered message and the captured wire text all go through the same parser, so a
// folded field can be compared as one line.
CMessage Parsed(const std::string& text)
{
    CMessage message;
    message.Parse(text);
    return message;
}

// The recipient's message composed from the template with the saved variables, completed as the
// outbox stores it.
CMessage Composed(const std::string& templateText, const std::string& email,
                  const std::string& name, const std::string& variables)
{
    // Address, name and the saved variables are all the merge data there is. The newsletters pass
    // empty variables and are filled from address and name alone.
    JobDaemon::Recipient recipient(-1, -1, email, name, variables, false, "", {}, 0, false,
                                   nullptr);
    CMessage message =
        recipient.ComposeMessage(Parsed(templateText), JobDaemon::CompositionSettings{});
    // An ASSERT macro returns without a value and cannot stand in a function that returns a
    // message, so a failure is only recorded here and the message is still handed back.
    EXPECT_TRUE(CompleteOutgoingHeader(message)) << GetLastErrorMessage();
    return message;
}

// The variables a rule's reply to `answered` is saved with.
std::string ReplyVariables(const CMessage& answered)
{
    // The variables are state shared by these calls, not an object passed between them. Clearing
    // first keeps leftovers of an earlier composition out of the saved text.
    ClearVariables();
    SetOriginalMessageVariables(answered);
    MarkVariablesAsAutomaticReply();
    NoteAnsweredMessage(answered);
    // Saving must come before the second clear, which would otherwise empty what is to be
    // returned. That clear keeps the reply's variables from reaching whatever is composed next.
    std::string saved = SaveVariables();
    ClearVariables();
    return saved;
}

// The name labels failures through SCOPED_TRACE. A factory is held instead of a sender, so each
// sender is built only when its turn comes.
struct Way {
    const char* name;
    std::function<std::unique_ptr<CMessageSender>()> make;
};

// Both servers and the MX cache belong to the fixture. GoogleTest builds a new fixture for each
// test, so none starts with another's captured mail or cached lookups.
class OutgoingMailCapture : public testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is then not run, so the server pointers
        // may stay null after either skip.
        if (!DnsmasqServer::IsInstalled())
            GTEST_SKIP() << DnsmasqServer::kMissing;
        std::string missing = SmtpTestServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        SmtpServerOptions options;
        options.startTls = false;
        server = std::make_unique<SmtpTestServer>(options);
        dns = std::make_unique<DnsmasqServer>(
            std::vector<std::string>{"local=/test/", "mx-host=capture.test,mx.capture.test,10",
                                     "host-record=mx.capture.test,127.0.0.1"});
    }

    // One set of settings serves all three senders: host and port for the SMTP senders, the DNS
    // address and the loopback permission for direct delivery. Both servers must be running, since
    // their port and address are read here.
    CConfiguration Account()
    {
        CConfiguration account(testsupport::MakeScratchFolder("account") / "account.cfg");
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"HostName", "127.0.0.1"},
                 {"Port", std::to_string(server->Port())},
                 {"Timeout", "10"},
                 {"DnsHostAddress", dns->Address()},
                 {"AllowLocalExchangers", "True"}}) // the exchanger here is on loopback
            EXPECT_TRUE(account.SetValue(key, value)) << key;
        return account;
    }

    // It runs through the whole test, so its list of messages grows from one way out to the next.
    std::unique_ptr<SmtpTestServer> server;
    std::unique_ptr<DnsmasqServer> dns;
    MxCache cache;
};

TEST_F(OutgoingMailCapture, EveryWayOutCarriesTheFieldsProvidersAndReadersNeed)
{
    const Way ways[] = {
        {"SmtpMessageSender2",
         [] { return std::make_unique<SmtpMessageSender2<CSmtpClient>>(false); }},
        {"SmtpMessageSender3",
         [] {
             return std::make_unique<CSmtpMessageSender3>(std::make_unique<SmtpClientImpl>(),
                                                          std::make_unique<PopClientImpl>());
         }},
        {"DirectMessageSender",
         [this] {
             // An MX record names a host and a preference but no port, so the test server's port
             // has to be given to the sender itself.
             return std::make_unique<CDirectMessageSender>(
                 std::make_unique<CMxRecordEnumerator>(cache, &CreateDnsClient), server->Port());
         }},
    };
    const CMessage answered = Parsed(kAnswered);
    std::set<std::string> ids;
    // Running total of messages the server should hold: 3, 6 and 9 after the three ways.
    std::size_t expected = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CConfiguration account = Account();
        std::unique_ptr<CMessageSender> sender = way.make();
        // What each message was sent with, kept so that the captured copy can be compared with it
        // afterwards.
        struct Sent {
            std::string to;
            std::string firstName;
            std::string id; // as stored in the outbox
            bool reply;
        };
        std::vector<Sent> sent;
        const fs::path folder = testsupport::MakeScratchFolder("outbox");
        // The ASSERT macros leave only this lambda, not the test. A message that fails to save or
        // send is therefore not added to the sent list, and the next call still runs.
        auto send = [&](const char* templateText, const std::string& to, const std::string& name,
                        const std::string& variables) {
            CMessage message = Composed(templateText, to, name, variables);
            // Files are numbered by the messages sent so far, giving 0.eml, 1.eml and 2.eml for
            // each way.
            fs::path file = folder / (std::to_string(sent.size()) + ".eml");
            ASSERT_TRUE(message.SaveToFile(file));
            // The sender gets the path, not the message object, so what is captured has passed
            // through the stored form.
            ASSERT_TRUE(sender->SendMessage(account, "news@capture.test", to, file.string()))
                << GetLastErrorMessage();
            // The first name is the part before the first space: "Ann Lee" gives "Ann". "Bob" has
            // no space, so find returns npos and substr takes the whole name. Only the reply
            // passes variables, which is why their presence marks it.
            sent.push_back({to, name.substr(0, name.find(' ')), message.GetHeader("Message-ID"),
                            !variables.empty()});
        };
        // Two recipients of the same template show that merge fields and identifiers are made for
        // each message and not once for the template.
        send(kNewsletter, "ann@capture.test", "Ann Lee", "");
        send(kNewsletter, "cy@capture.test", "Cy Young", "");
        send(kReplyTemplate, "bob@capture.test", "Bob", ReplyVariables(answered));
        expected += sent.size();

        std::vector<testsupport::ReceivedSmtpMessage> received = server->Messages();
        // This has to stop the test on a mismatch, because the index into the received messages
        // below relies on the count.
        ASSERT_EQ(received.size(), expected);
        for (std::size_t index = 0; index < sent.size(); ++index) {
            // Skips what earlier ways delivered. In the second way the total is 6 with 3 sent, so
            // the indexes are 3, 4 and 5. It relies on the server listing messages in order of
            // arrival.
            const testsupport::ReceivedSmtpMessage& wire = received[expected - sent.size() + index];
            SCOPED_TRACE(sent[index].to);
            EXPECT_EQ(wire.recipients, std::vector<std::string>{sent[index].to});
            CMessage message = Parsed(wire.content);
            const std::string id = message.GetHeader("Message-ID");
            EXPECT_TRUE(std::regex_match(id, std::regex("<[0-9A-F]{32}@capture\\.test>"))) << id;
            EXPECT_EQ(id, sent[index].id) << "the identifier made when the message was composed";
            // The set lives outside the loop over the ways, so an identifier repeated by a
            // different sender is caught too.
            EXPECT_TRUE(ids.insert(id).second) << "the identifier is not unique: " << id;
            // Searching with rfind from position 0 is a prefix test. A missing field gives npos
            // and fails.
            EXPECT_EQ(message.GetHeader("X-Mailer").rfind("Pursuivo ", 0), 0u)
                << message.GetHeader("X-Mailer");
            // The raw wire text is searched, so a field with an empty value is found as well. The
            // leading line break ties the name to the start of a line, so the same text inside a
            // value does not count.
            for (const char* absent : {"X-MimeOLE", "X-Zqk-Source-Hint", "BCC"})
                EXPECT_EQ(wire.content.find(std::string("\r\n") + absent + ":"), std::string::npos)
                    << absent;
            if (sent[index].reply) {
                EXPECT_EQ(message.GetSubject(), "Re: subscribe");
                EXPECT_EQ(message.GetHeader("Auto-Submitted"), "auto-replied");
                EXPECT_EQ(message.GetHeader("In-Reply-To"), "<join-7@capture.test>");
                // The answered message's References come first and its Message-ID is appended, in
                // the order threading needs.
                EXPECT_EQ(message.GetHeader("References"),
                          "<older@capture.test> <join-7@capture.test>");
                EXPECT_EQ(message.GetHeader("List-Id"), "");
                continue;
            }
            EXPECT_EQ(message.GetHeader("List-Id"), "Spring News <spring.capture.test>");
            // The template's fold after the comma must come back as a single space, and both
            // addresses must be filled with this recipient's own.
            EXPECT_EQ(message.GetHeader("List-Unsubscribe"),
                      "<https://capture.test/u?e=" + sent[index].to +
                          ">, <mailto:leave@capture.test?subject=" + sent[index].to + ">");
            EXPECT_EQ(message.GetHeader("List-Unsubscribe-Post"), "List-Unsubscribe=One-Click");
            EXPECT_EQ(message.GetHeader("Precedence"), "bulk");
            // A newsletter answers no message, so the threading fields the list owner wrote must
            // pass through unchanged.
            EXPECT_EQ(message.GetHeader("In-Reply-To"), "<issue-1@capture.test>");
            EXPECT_EQ(message.GetHeader("References"), "<issue-1@capture.test>");
            EXPECT_EQ(message.GetSubject(), "News for " + sent[index].firstName);
            EXPECT_EQ(message.GetBody(), "Hello " + sent[index].firstName);
        }
    }
    // Three ways with three messages each. A smaller number means an identifier was repeated or a
    // message was not checked.
    EXPECT_EQ(ids.size(), 9u);
}

} // namespace
