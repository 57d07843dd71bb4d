// Whole replies read as a refusal of the recipient's own mailbox, and the near misses that are
// not: every status a reply carries must follow its line's reply code, be written whole and
// exactly, agree with the reply's class and be the recipient's; lines of prose have no say, but
// for a refusal of the sender.
#include "senddaemon/RecipientRefusal.h"

#include <gtest/gtest.h>

#include <string>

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

// Under a recipient's code, a reply may refuse the envelope sender (its owner may mend it: the
// recipient is tried again) or refuse the recipient and mention the sender (final). What decides
// is whom the reply says is refused, not whether the sender is named.
TEST(RecipientRefusal, TheSendersRefusalIsToldFromARecipientsThatNamesTheSender)
{
    struct Case {
        const char* text;
        bool refusesSender;
    } cases[] = {
        // The recipient refused, the sender mentioned.
        {"User unknown; sender notified", false},
        {"<bob@example.test>: Recipient address rejected: User unknown; the sender has been "
         "notified",
         false},
        {"The account does not exist, please ask the sender to check the address", false},
        {"Please ask the sender to check the address.", false},
        {"Recipient unknown. Sender: list@example.test", false},
        {"No such user bob@example.test (MAIL FROM:<list@example.test>)", false},
        {"No such user here; MAIL FROM <list@example.test> RCPT TO <bob@example.test>", false},
        {"User unknown in local recipient table", false},
        {"<bob@senders.example>: Recipient address rejected", false},
        {"Mailbox not found, return it to the sender", false},
        {"Empf\xc3\xa4nger unbekannt, Absender benachrichtigt", false},
        {"Destinataire inconnu; l'exp\xc3\xa9"
         "diteur a \xc3\xa9t\xc3\xa9 pr\xc3\xa9venu",
         false},
        {"Mailbox disabled; senders are notified", false},
        {"Postfach gesperrt; Absender werden benachrichtigt", false},
        {"User unknown (MAIL FROM was accepted)", false},
        {"Sender accepted, recipient unknown", false},
        // The sender refused, in its many names.
        {"<list@example.test>: Sender address rejected: User unknown in local recipient table",
         true},
        {"SENDER verify failed", true},
        {"Unknown user in MAIL FROM", true},
        {"Unknown user in MAIL  FROM", true},
        {"Invalid MAIL_FROM", true},
        {"MAIL-FROM address not verified", true},
        {"Envelope from address rejected", true},
        {"Envelope-From <list@example.test> rejected", true},
        {"Return path <list@example.test> rejected", true},
        {"Return-Path not accepted", true},
        {"Originator unknown", true},
        {"Absenderadresse abgelehnt", true},
        {"Adresse de l'exp\xc3\xa9"
         "diteur refus\xc3\xa9"
         "e",
         true},
        {"EXP\xc3\x89"
         "DITEUR REFUS\xc3\x89",
         true},
        {"Direcci\xc3\xb3n del remitente rechazada", true},
        {"Mittente non valido", true},
        {"Afzender geweigerd", true},
        {"The address of the sender could not be verified", true},
        {"From address list@example.test unknown to this relay", true},
        {"MAIL FROM was not accepted", true},
        {"Mailbox unavailable; the sender's domain has no MX record", true},
        // A phrasing of the sender not foreseen leads to another attempt.
        {"Sender looks forged", true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(SendDaemon::RefusesRecipientForGood(std::string("550 5.1.1 ") + test.text), !test.refusesSender)
            << test.text;
    EXPECT_FALSE(SendDaemon::RefusesRecipientForGood("550-5.1.1 No such user\n550 5.1.1 SENDER verify failed"));
}

} // namespace
