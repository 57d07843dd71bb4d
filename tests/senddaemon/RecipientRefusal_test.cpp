// Whole replies read as a refusal of the recipient's own mailbox, and the near misses that are
// not: every status a reply carries must follow its line's reply code, be written whole and
// exactly, agree with the reply's class and be the recipient's; lines of prose have no say, but
// for a refusal of the sender.
#include "senddaemon/RecipientRefusal.h"

#include <gtest/gtest.h>

namespace {

TEST(RecipientRefusal, OnlyAReplyWhoseEveryStatusIsTheRecipientsMailboxIsFinal)
{
    struct Case {
        const char* reply;
        bool final;
    } cases[] = {
        {"550 5.1.1 <bob@example.test>: Recipient address rejected: User unknown", true},
        {"556 5.1.10", true},
        {"550 5.1.1", true},
        // The sender refused under a recipient's code: its owner may mend it.
        {"550 5.1.1 <list@example.test>: Sender address rejected: User unknown", false},
        {"550-5.1.1 No such user\n550 5.1.1 SENDER verify failed", false},
        {"550 5.1.1 Unknown user in MAIL FROM", false},
        {"550 5.1.1 <bob@senders.example>: Recipient address rejected", true},
        {"550 5.1.11 not the recipient's code", false},
        {"550 5.1.100 no such detail", false},
        {"550 5.11.1 not subject 1", false},
        {"550 5.1.1000 four digits", false},
        {"550 05.1.1 a class of two digits", false},
        {"550 5.01.1 a subject written with a leading zero", false},
        {"550 5.1.01 a detail written with a leading zero", false},
        {"550 15.1.1 a class of two digits", false},
        {"550 4.1.1 a class that disagrees with the reply", false},
        {"450 4.1.1 try again", false},
        {"550 5.1.1.1 a dotted number", false},
        {"550 5.1.1: directly followed", false},
        {"550 User unknown (5.1.1 later in the text)", false},
        {"550  5.1.1 two blanks", false},
        {"5", false},
        {"", false},
        // Several lines: each that carries a status has its say.
        {"550-5.1.1 The account you tried to reach does not exist\n550 5.1.1 Please check the address", true},
        {"550-5.1.1 No such user\n550-5.2.1 and disabled besides\n550 5.1.1 Goodbye", true},
        {"550-The account you tried to reach\n550-does not exist.\n550 5.1.1 No such user", true},
        {"550-5.1.1 No such user\n550 Please check the address", true},
        {"550-5.1.1 No such user\n550", true},
        {"550-5.7.1 Message refused by policy\n550 5.1.1 No such user", false},
        {"550-5.1.1 No such user\n550 5.7.1 Message refused by policy", false},
        {"550-05.1.1 No such user\n550 5.1.1 No such user", false},
        {"550-5.1.1: No such user\n550 5.1.1 No such user", false},
        {"550- 4.2.0 set off by a blank\n550 5.1.1 No such user", false},
        {"550-3 attempts refused\n550 5.1.1 No such user", false},
        {"550-Mailbox unavailable\n550 Try later", false},
        // A reply cut off before its final line, or with a line that is no refusal.
        {"550-5.1.1 The account you tried to reach does not exist", false},
        {"550-5.1.1 No such user\n550-5.1.1 No such user", false},
        {"550-5.1.1 No such user\n250 OK", false},
        {"550-5.1.1 No such user\nNo such user\n550 5.1.1 No such user", false},
        {"550-5.1.1 No such user\n\n550 5.1.1 No such user", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(SendDaemon::RefusesRecipientForGood(test.reply), test.final) << test.reply;
}

} // namespace
