/*
 * Checks the sentences an ActionLogger makes of filter commands. The tests build commands on the
 * lists and stores of CommandFixture and let a logger visit each one through Accept; the logger
 * hands its text to a sink, here either a vector or the program's log file. Two tests execute
 * their commands before the visit, so the sentence is made after the stored data has changed; the
 * last one only visits.
 */
#include "CommandFixture.h"

#include "applydaemon/ActionLogger.h"
#include "applydaemon/BlockAddressCommand.h"
#include "applydaemon/ChangeMemberModeCommand.h"
#include "applydaemon/EmitMessageCommand.h"
#include "applydaemon/ForwardMessageCommand.h"
#include "applydaemon/ReplyCommand.h"
#include "applydaemon/SendMessageCommand.h"
#include "applydaemon/SubscribeCommand.h"
#include "applydaemon/UnsubscribeCommand.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ApplyDaemon;
using applytest::CommandFixture;

namespace {

class ActionLoggerTest : public CommandFixture {
protected:
    // The quotes and the percent sign in the name must come out of a sentence as they went in,
    // neither escaped nor taken for a format.
    DataLayer::CMailingList list_ = NewList("Gardening \"Club\" 100%");
    UnsubscribeNotification unsubscribed_;

    std::vector<std::string> Sentences(const std::vector<std::unique_ptr<FilterCommand>>& commands)
    {
        std::vector<std::string> sentences;
        // The sink writes into a local vector by reference, so the logger must not outlive this
        // call. One visit per command keeps the sentences in the order of the commands.
        ActionLogger logger([&sentences](const std::string& text) { sentences.push_back(text); });
        for (const auto& command : commands)
            command->Accept(logger);
        return sentences;
    }
};

TEST_F(ActionLoggerTest, EachCommandIsOneSentence)
{
    AddMember(list_, "bob@example.com");
    DataLayer::CRuleInMem rule;
    rule.GetPredefinedMessage().GetMessage().SetSubject("Monthly news");
    // The "%1%" looks like a format placeholder; the expected reply sentence shows it unreplaced.
    rule.GetReplyMessage().GetMessage().SetSubject("Welcome, %1%");
    CMessage incoming;
    incoming.SetSubject("Fwd: roses");
    const EmailAddress listAddress("list@example.com");

    struct Case {
        std::unique_ptr<FilterCommand> command;
        std::string sentence;
    };
    std::vector<Case> cases;
    // Takes ownership of the raw pointer at once, so each row can be written as a plain new
    // expression.
    auto add = [&cases](FilterCommand* command, std::string sentence) {
        cases.push_back({std::unique_ptr<FilterCommand>(command), std::move(sentence)});
    };
    add(new BlockAddressCommand(EmailAddress("Eve Doe <eve@example.com>"), blocked_),
        "Eve Doe <eve@example.com> added to the list of blocked addresses.");
    add(new ChangeMemberModeCommand(EmailAddress("bob@example.com"), 0, list_),
        "bob@example.com is active and will receive emails.");
    add(new ChangeMemberModeCommand(EmailAddress("bob@example.com"), 1, list_),
        "bob@example.com is inactive and won't receive emails.");
    // Mode 0 is the active one; 1 and 7 give the same sentence, so a value other than 0 need not
    // be 1 to count as inactive.
    add(new ChangeMemberModeCommand(EmailAddress("bob@example.com"), 7, list_),
        "bob@example.com is inactive and won't receive emails.");
    add(new SubscribeCommand(EmailAddress("Ann Lee <ann@example.com>"), "Ann Lee", "", "", list_),
        "Ann Lee <ann@example.com> added to \"Gardening \"Club\" 100%\".");
    // The unsubscribed address is given with a display name, yet the sentence shows the bare
    // address, unlike the one for subscribing. It runs after the mode changes, which still need
    // the member.
    add(new UnsubscribeCommand(EmailAddress("Bob <bob@example.com>"), list_, unsubscribed_),
        "bob@example.com removed from \"Gardening \"Club\" 100%\".");
    add(new SendMessageCommand(rule, list_, "", listAddress, messenger_),
        "Queued for delivery message \"Monthly news\".");
    add(new ReplyCommand(incoming, EmailAddress("ann@example.com"), listAddress, rule, list_, "",
                         messenger_),
        "Replying with message \"Welcome, %1%\".");
    add(new ForwardMessageCommand(incoming, rule, list_, listAddress, messenger_),
        "Forwarding message \"Fwd: roses\".");
    add(new EmitMessageCommand("Message ignored: loop detected."),
        "Message ignored: loop detected.");

    std::vector<std::unique_ptr<FilterCommand>> commands;
    std::vector<std::string> expected;
    for (auto& entry : cases) {
        // Commands run in table order, and a failed one ends the test before any sentence is
        // compared.
        ASSERT_TRUE(entry.command->Execute()) << entry.sentence;
        commands.push_back(std::move(entry.command));
        expected.push_back(entry.sentence);
    }
    EXPECT_EQ(Sentences(commands), expected);
}

TEST_F(ActionLoggerTest, AListDeletedBeforeTheReportLeavesItsNameEmpty)
{
    std::vector<std::unique_ptr<FilterCommand>> commands;
    commands.push_back(
        std::make_unique<SubscribeCommand>(EmailAddress("ann@example.com"), "", "", "", list_));
    ASSERT_TRUE(commands[0]->Execute());
    // Deleting between Execute and Accept is the point of the test: the sentence keeps its shape,
    // with nothing between the quotes.
    list_.Delete([] {});

    EXPECT_EQ(Sentences(commands), std::vector<std::string>{"ann@example.com added to \"\"."});
}

TEST_F(ActionLoggerTest, TheLogSinkWritesOneInfoLinePerSentence)
{
    ActionLogger logger(&ActionLogger::WriteToLog);
    EmitMessageCommand command("Message ignored: banned content detected.");
    command.Accept(logger);

    std::string log = testsupport::ReadFileBytes(testsupport::DataFolder() / "log.txt");
    // The line feed is part of the search, so the sentence must end its line.
    std::size_t line = log.find("Message ignored: banned content detected.\n");
    ASSERT_NE(line, std::string::npos) << log;
    // Steps back to the start of the line: in "A\nB C\n" with the sentence "C" at 4, the line feed
    // is at 1 and the line starts at 2. On the log's first line there is none, and the start is 0.
    std::size_t lineStart = log.rfind('\n', line);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    EXPECT_NE(log.substr(lineStart, line - lineStart).find("[INFO]"), std::string::npos) << log;
}

} // namespace
