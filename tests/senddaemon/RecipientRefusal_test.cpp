// The reply lines read as a refusal of the recipient's own mailbox, and the near misses that are
// not: the status must follow the reply code, be whole, and agree with the reply's class.
#include "senddaemon/RecipientRefusal.h"

#include <gtest/gtest.h>

namespace {

TEST(RecipientRefusal, OnlyAWholeStatusOfTheRecipientsMailboxAfterA5xxCodeIsFinal)
{
    struct Case {
        const char* reply;
        bool final;
    } cases[] = {
        {"550 5.1.1 <bob@example.test>: Recipient address rejected: User unknown", true},
        {"550-5.1.1 The account you tried to reach does not exist", true},
        {"556 5.1.10", true},
        {"550 5.1.1", true},
        {"550 5.1.11 not the recipient's code", false},
        {"550 5.1.100 no such detail", false},
        {"550 5.11.1 not subject 1", false},
        {"550 5.1.1000 four digits", false},
        {"550 4.1.1 a class that disagrees with the reply", false},
        {"450 4.1.1 try again", false},
        {"550 5.1.1.1 a dotted number", false},
        {"550 5.1.1: directly followed", false},
        {"550 User unknown (5.1.1 later in the text)", false},
        {"550  5.1.1 two blanks", false},
        {"5", false},
        {"", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(SendDaemon::RefusesRecipientForGood(test.reply), test.final) << test.reply;
}

} // namespace
