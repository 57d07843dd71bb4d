/*
 * Checks how a SenderInfo, built from a parsed message and the name of a sender header, settles
 * who wrote the message. The constructor puts the address and name into the merge variables Email
 * and Full-Name, and the getters answer from variables that later code may have changed. A rule's
 * parse fields then overwrite or add variables from the message text. The variables are shared and
 * outlive the objects, so the fixture clears them before a test starts.
 */
#include "applydaemon/CommandAddress.h"
#include "applydaemon/SenderInfo.h"

#include "datalayer/MergeVariables.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <string>

using namespace ApplyDaemon;

namespace {

CMessage ParseMessage(const std::string& text)
{
    CMessage message;
    message.Parse(text);
    return message;
}

// The value is "$1", the first capture group, so an expression passed here needs a pair of
// parentheses around the wanted part. The default is used when the expression finds nothing.
ParseFieldRule Field(const std::string& target, const std::string& regex,
                     const std::string& defaultValue = "")
{
    return {target, regex, "$1", defaultValue};
}

class SenderInfoTest : public testing::Test {
protected:
    SenderInfoTest() { ClearVariables(); }
};

TEST_F(SenderInfoTest, WithoutSenderHeaderTheFromMailboxIsTheSender)
{
    CMessage message = ParseMessage("From: Ann Lee <ann@example.com>\nSubject: hi\n\nbody\n");
    SenderInfo sender(message, "");
    EXPECT_EQ(GetVariable("Email"), "ann@example.com");
    EXPECT_EQ(GetVariable("Full-Name"), "Ann Lee");
    EXPECT_EQ(sender.GetFormattedAddress(), "Ann Lee <ann@example.com>");

    // The second SenderInfo has to blank the variables the first one set; otherwise Ann's address
    // would stand for a message without a sender.
    CMessage anonymous = ParseMessage("Subject: hi\n\nbody\n");
    SenderInfo nobody(anonymous, "");
    EXPECT_EQ(GetVariable("Email"), "");
    EXPECT_EQ(GetVariable("Full-Name"), "");
    EXPECT_EQ(nobody.GetEmail(), "");
}

TEST_F(SenderInfoTest, TheSenderHeaderIsReadAndItsNameDecoded)
{
    CMessage message = ParseMessage("From: form@example.net\n"
                                    "Reply-To: =?utf-8?Q?Bj=C3=B6rn_Berg?= <bjorn@example.org>\n"
                                    "\nbody\n");
    SenderInfo sender(message, "Reply-To");

    EXPECT_EQ(sender.GetEmail(), "bjorn@example.org");
    EXPECT_EQ(sender.GetFullName(), "Bj\xC3\xB6rn Berg");
}

TEST_F(SenderInfoTest, ABodyLineStandsInForAMissingSenderHeaderAndIsKeptWhole)
{
    CMessage message = ParseMessage("From: form@example.net\n\n"
                                    "Reply-To: carl@example.net, eve@example.org\n");
    SenderInfo sender(message, "Reply-To");

    EXPECT_EQ(sender.GetEmail(), "carl@example.net, eve@example.org");
    // Such a value is no address a member is added under or a reply goes to.
    EXPECT_FALSE(IsOneValidAddress(sender.GetEmail()));
}

TEST_F(SenderInfoTest, BlankEmailFallsBackToTheFromAddress)
{
    CMessage message = ParseMessage("From: ann@example.com\n\nbody\n");
    SenderInfo sender(message, "");
    // Set after construction, so the fallback happens inside GetEmail: a value of spaces and tabs
    // counts as blank there.
    SetVariable("Email", "  \t ", false);

    EXPECT_EQ(sender.GetEmail(), "ann@example.com");
}

TEST_F(SenderInfoTest, ParseFieldsSetTheSender)
{
    CMessage message = ParseMessage("From: form@example.net\n\n"
                                    "First: Ann\nLast: Lee\nName: Ann Marie Lee\n");
    SenderInfo sender(message, "");
    DataLayer::CRuleInMem rule;
    // Variable names ignore case: "email" sets what GetEmail reads. The From line has no name, so
    // GetFullName joins First-Name and Last-Name.
    rule.GetParseFields() = {Field("First-Name", "First: (\\w+)"),
                             Field("Last-Name", "Last: (\\w+)"),
                             Field("email", "Mail: (\\S+)", "nobody@example.com")};

    sender.SetParseFieldVariables(rule);
    EXPECT_EQ(GetVariable("First-Name"), "Ann");
    EXPECT_EQ(sender.GetFullName(), "Ann Lee");
    EXPECT_EQ(sender.GetEmail(), "nobody@example.com"); // the default: nothing found

    // A Full-Name of its own wins over the joined "Ann Lee", though both parts are still set.
    rule.GetParseFields().push_back(Field("FULL-NAME", "Name: ([^\\n]+)"));
    sender.SetParseFieldVariables(rule);
    EXPECT_EQ(sender.GetFullName(), "Ann Marie Lee");
}

TEST_F(SenderInfoTest, ValuesFromTheMessageAreLiteralAndOneLine)
{
    SetVariable("List-Name", "Gardening", false);
    SetVariable("Greeting", "Dear $(List-Name)", false);
    // The zero byte is added as a char, because a string literal converted to std::string would
    // end at it.
    CMessage message =
        ParseMessage(std::string("From: \"$(List-Name)\" <ann@example.com>\n"
                                 "Reply-To: =?utf-8?Q?Ann=0D=0ABcc:_eve@example.org?= "
                                 "<ann@example.com>\n\n"
                                 "Comment: $(Greeting) and\r\nBcc: eve@example.org") +
                     '\0' + "end\n");
    SenderInfo fromSender(message, "");
    EXPECT_EQ(GetVariable("Full-Name"), "$(List-Name)");

    // Only the message's own text is literal: $(Greeting), set by the program, still expands in
    // two steps to "Dear $(List-Name)" and then "Dear Gardening".
    std::string text = "$(Full-Name)|$(Greeting)";
    ExpandVariables(text, false);
    EXPECT_EQ(text, "$(List-Name)|Dear Gardening");

    DataLayer::CRuleInMem rule;
    rule.GetParseFields() = {Field("Comment", "Comment: (.*)"),
                             Field("Title", "Title: (.*)", "Member of $(List-Name)")};
    // The capture runs past the line break, which becomes one space, and the zero byte is dropped,
    // giving "orgend". Title finds nothing, and its default comes from the rule, so the
    // $(List-Name) in it does expand.
    fromSender.SetParseFieldVariables(rule);
    text = "$(Comment)|$(Title)";
    ExpandVariables(text, false);
    EXPECT_EQ(text, "$(Greeting) and Bcc: eve@example.orgend|Member of Gardening");

    // The break is encoded as =0D=0A here, so it appears only on decoding the name and must be
    // flattened after that.
    SenderInfo replyTo(message, "Reply-To");
    EXPECT_EQ(replyTo.GetFullName(), "Ann Bcc: eve@example.org");
    EXPECT_EQ(replyTo.GetEmail(), "ann@example.com");
}

TEST_F(SenderInfoTest, ABadExpressionIsAnError)
{
    CMessage message = ParseMessage("From: ann@example.com\n\nbody\n");
    SenderInfo sender(message, "");
    DataLayer::CRuleInMem rule;
    // The unclosed groups do no harm while the rule is filled; the error comes when the fields are
    // applied.
    rule.GetParseFields() = {Field("City", "City: ((")};

    EXPECT_THROW(sender.SetParseFieldVariables(rule), CZqkException);
}

} // namespace
