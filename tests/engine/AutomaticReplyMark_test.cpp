// An automatic reply is marked as such, and one whose message names no sender goes from the list's
// address; other mail, and what a template sets itself, stay as they are.
#include "engine/AutomaticReplyMark.h"

#include "datalayer/MergeVariables.h"

#include <gtest/gtest.h>

namespace {

TEST(AutomaticReplyMark, MarksRepliesAndGivesThoseWithoutASenderTheListsAddress)
{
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
        ClearVariables();
        SetAutomaticReplySender(c.listAddress);
        if (c.reply)
            MarkVariablesAsAutomaticReply();
        CMessage message;
        message.SetBody("Please confirm.", false);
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

} // namespace
