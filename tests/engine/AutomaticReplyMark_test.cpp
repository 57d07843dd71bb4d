// An automatic reply is marked as such, and one whose message names no sender goes from the list's
// address; other mail, and what a template sets itself, stay as they are.
#include "engine/AutomaticReplyMark.h"

#include "datalayer/MergeVariables.h"

#include <gtest/gtest.h>

namespace {

TEST(AutomaticReplyMark, MarksRepliesAndGivesThoseWithoutASenderTheListsAddress)
{
    // An empty template field means that the template does not set that header, and an empty
    // expected field that the message must end up without a value.
    struct Case {
        const char* name;
        bool reply;
        const char* listAddress;
        const char* templateFrom;
        const char* templateAutoSubmitted;
        const char* from;
        const char* autoSubmitted;
    };
    const Case cases[] = {
        {"a reply without sender", true, "news@example.org", "", "", "news@example.org",
         "auto-replied"},
        {"a reply with its own sender", true, "news@example.org", "Ann <ann@example.org>", "",
         "Ann <ann@example.org>", "auto-replied"},
        {"a reply whose list has no address", true, "", "", "", "", "auto-replied"},
        {"a template's own mark", true, "news@example.org", "", "auto-generated",
         "news@example.org", "auto-generated"},
        {"other mail", false, "news@example.org", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The merge variables are shared by the whole process and carry the reply mark, so without
        // this the last row would still count as a reply from the row before.
        ClearVariables();
        SetAutomaticReplySender(c.listAddress);
        if (c.reply)
            MarkVariablesAsAutomaticReply();
        CMessage message;
        message.SetBody("Please confirm.", false);
        // Set just when the row has a value, so that the other rows test a header that was never
        // set and not one set to empty text.
        if (*c.templateFrom)
            message.SetFrom(c.templateFrom);
        if (*c.templateAutoSubmitted)
            message.SetHeader("Auto-Submitted", c.templateAutoSubmitted);

        ApplyAutomaticReplyMark(message);
        EXPECT_EQ(message.GetFrom(), c.from);
        EXPECT_EQ(message.GetHeader("Auto-Submitted"), c.autoSubmitted);
    }
    ClearVariables();
}

// The reply joins the thread of what it answers; mail without an identifier starts none.
TEST(AutomaticReplyMark, ThreadsTheReplyUnderTheAnsweredMessage)
{
    struct Case {
        const char* answered; // header of the message answered
        const char* inReplyTo;
        const char* references;
    };
    const Case cases[] = {
        {"Message-ID: <q@x.org>\n", "<q@x.org>", "<q@x.org>"},
        {"Message-ID: <q@x.org>\nReferences: <a@x.org>\n <b@x.org> (note)\nIn-Reply-To: "
         "<c@x.org>\n",
         "<q@x.org>", "<a@x.org> <b@x.org> <q@x.org>"},
        {"Message-ID:  <q@x.org> \nIn-Reply-To: <c@x.org>\n", "<q@x.org>", "<c@x.org> <q@x.org>"},
        {"References: <a@x.org>\n", "", ""},
        {"Message-ID: no brackets\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        ClearVariables();
        CMessage answered;
        // The row supplies whole header lines ending in a newline; the rest adds a subject, the
        // blank line that closes the header, and a body.
        answered.Parse(std::string(c.answered) + "Subject: Join\n\nPlease\n");
        MarkVariablesAsAutomaticReply();
        // Stores the answered message's identifiers in the shared state, from which
        // ApplyAutomaticReplyMark takes them for a reply that knows nothing of that message.
        NoteAnsweredMessage(answered);
        CMessage reply;
        reply.SetBody("Confirm", false);
        ApplyAutomaticReplyMark(reply);
        EXPECT_EQ(reply.GetHeader("In-Reply-To"), c.inReplyTo);
        EXPECT_EQ(reply.GetHeader("References"), c.references);
    }
    // Leaves no reply mark behind for tests that run later in the same process.
    ClearVariables();
}

} // namespace
