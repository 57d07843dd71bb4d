/*
 * Tells which mail system's notice a text is by looking for fixed phrases of its wording. The
 * signature lists of one table, in the table's order, feed a matcher that is built once and
 * shared. The search notes for each layout the earliest signature outside a line quoted with ">",
 * then takes the first layout in table order that has one. Delay words and recipient introductions
 * are not searched here; they reach the caller in the layout found.
 */
#include "applydaemon/NoticeLayouts.h"

#include "applydaemon/PhraseMatcher.h"

#include <array>

namespace ApplyDaemon {

namespace {

constexpr std::string_view kQmail[] = {"this is the qmail-send program at",
                                       "i'm afraid i wasn't able to deliver your message",
                                       "i'm not going to try again"};
constexpr std::string_view kDragonFly[] = {"this is the dragonfly mail agent"};
constexpr std::string_view kDragonFlyRecipient[] = {"there was an error delivering your mail to"};
constexpr std::string_view kOpenSmtpd[] = {"this is the mailer-daemon, please do not reply"};
constexpr std::string_view kOpenSmtpdDelay[] = {"only a temporary failure report"};
constexpr std::string_view kAuOneNet[] = {"your mail sent on:"};
// Not among the signatures, so this phrase alone does not select the layout; "your mail sent on:"
// has to be found.
constexpr std::string_view kAuOneNetRecipient[] = {"could not be delivered to:"};
constexpr std::string_view kPostfix[] = {"this is the mail system at host",
                                         "this is the postfix program at host",
                                         "i'm sorry to have to inform you that your message"};
constexpr std::string_view kExim[] = {
    "the following address(es) failed", "this message was created automatically by mail delivery",
    "has not yet been delivered to one or more of its recipients",
    "recipient addresses that were\nincorrectly constructed"};
constexpr std::string_view kEximRecipient[] = {"malformed address: "};
// In "----- the following addresses had permanent fatal errors" both a dashed and an undashed
// phrase occur, six characters apart; the smaller position, that of the dashes, is kept.
constexpr std::string_view kSendmail[] = {"the following addresses had permanent fatal errors",
                                          "the following addresses had transient non-fatal errors",
                                          "----- the following addresses had",
                                          "----- transcript of session follows -----",
                                          "warning: message still undelivered",
                                          "the original message was received at"};
constexpr std::string_view kSendmailRecipient[] = {"----- the following addresses had"};
// "your message wasn't delivered to anyone" also contains Google's "your message wasn't delivered
// to". This layout stands before Google in the table and therefore wins; in the other order such a
// notice would be taken for Google's.
constexpr std::string_view kMicrosoft365[] = {
    "delivery has failed to these recipients or groups", "your message couldn't be delivered",
    "your message wasn't delivered to anyone", "delivery is delayed to these recipients or groups",
    "diagnostic information for administrators"};
// The German phrase stops before the umlaut of "Empfänger", so it is plain ASCII and does not
// depend on how that letter is encoded.
constexpr std::string_view kExchange[] = {
    "your message did not reach some or all of the intended recipients",
    "ihre nachricht hat einige oder alle empf", "votre message n'a pas pu atteindre",
    "the following recipient(s) could not be reached",
    "the following recipient(s) cannot be reached",
    "could not be delivered because the recipient's mailbox"};
constexpr std::string_view kGoogle[] = {"your message wasn't delivered to",
                                        "delivery to the following recipient failed",
                                        "delivery to the following recipients failed",
                                        "delivery to the following recipient has been delayed",
                                        "there was a temporary problem delivering your message",
                                        "the response from the remote server was"};
constexpr std::string_view kGoogleDelay[] = {"has been delayed", "will be retried"};
constexpr std::string_view kYahoo[] = {"sorry, we were unable to deliver your message",
                                       "message from yahoo"};
constexpr std::string_view kGroupWise[] = {"the message that you sent was undeliverable",
                                           "message status - undeliverable"};
constexpr std::string_view kDomino[] = {"domino directory", "public name & address book",
                                        "was not delivered to:"};
// The first phrase has "recipients" where Exchange's has "recipient(s)"; that difference alone
// keeps these notices from Exchange, which stands earlier in the table.
constexpr std::string_view kNovell[] = {"the following recipients could not be reached",
                                        "novell groupwise", "netmail"};
constexpr std::string_view kAol[] = {"the aol mail system", "aol mail was unable"};
constexpr std::string_view kSmtp32[] = {"mail was not delivered due to",
                                        "the following recipients did not receive this message",
                                        "unknown user:"};
// Some of these are parts of narrower phrases: "delivery to the following recipient failed"
// matches here and under Google, and Google wins because this list's layout comes last. The
// escapes are the UTF-8 bytes of accented letters, so the text must be UTF-8 for those phrases to
// match.
constexpr std::string_view kPlain[] = {
    "could not be delivered to the following", "could not deliver to the following",
    "was not delivered to the following", "undeliverable to the following",
    "delivery failed to the following", "delivery to the following recipient",
    "could not be delivered to one or more", "could not be delivered to the recipient",
    "was undeliverable", "permanent fatal error", "delivery has failed",
    "unable to deliver your message", "failed to deliver", "returned mail: ",
    "nicht zugestellt werden", "n'a pas pu \xc3\xaatre remis", "no se pudo entregar",
    "non \xc3\xa8 stato possibile recapitare", "kon niet worden afgeleverd"};

// Particular layouts first: their words are narrower than the plain forms at the end.
constexpr std::array kLayouts = {
    NoticeLayout{.name = "qmail", .signatures = kQmail},
    NoticeLayout{.name = "DragonFly",
                 .signatures = kDragonFly,
                 .recipientIntroductions = kDragonFlyRecipient},
    NoticeLayout{.name = "OpenSMTPD", .signatures = kOpenSmtpd, .delayWords = kOpenSmtpdDelay},
    NoticeLayout{.name = "Postfix", .signatures = kPostfix},
    NoticeLayout{.name = "au one net",
                 .signatures = kAuOneNet,
                 .recipientIntroductions = kAuOneNetRecipient},
    NoticeLayout{.name = "Exim", .signatures = kExim, .recipientIntroductions = kEximRecipient},
    NoticeLayout{.name = "Microsoft 365", .signatures = kMicrosoft365},
    NoticeLayout{.name = "Exchange", .signatures = kExchange},
    NoticeLayout{.name = "Google", .signatures = kGoogle, .delayWords = kGoogleDelay},
    NoticeLayout{.name = "Yahoo", .signatures = kYahoo},
    NoticeLayout{.name = "GroupWise", .signatures = kGroupWise},
    NoticeLayout{.name = "Domino", .signatures = kDomino},
    NoticeLayout{.name = "Novell", .signatures = kNovell},
    NoticeLayout{.name = "AOL", .signatures = kAol},
    NoticeLayout{
        .name = "Sendmail", .signatures = kSendmail, .recipientIntroductions = kSendmailRecipient},
    NoticeLayout{.name = "SMTP32", .signatures = kSmtp32},
    NoticeLayout{.name = "plain", .signatures = kPlain, .particular = false},
};

// The phrase stands at the position on a line that is not quoted with ">".
bool OnUnquotedLine(std::string_view text, std::size_t position)
{
    std::size_t lineStart = text.rfind('\n', position);
    lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    std::size_t first = text.find_first_not_of(" \t", lineStart);
    // A ">" counts only as the line's first non-blank, ahead of the phrase. For "> returned mail:
    // x" and position 2, `first` is 0 and the result is false; in "a > returned mail: x" the line
    // opens with "a" and the result is true.
    return first == std::string_view::npos || first >= position || text[first] != '>';
}

// One list of phrases per layout, in the layouts' order.
const PhraseMatcher& Signatures()
{
    static const PhraseMatcher matcher = [] {
        std::array<Phrases, kLayouts.size()> lists;
        // The matcher reports a phrase by the number of its list, which FindNoticeLayout uses as
        // an index into kLayouts, so both must keep the same order.
        for (std::size_t index = 0; index < kLayouts.size(); ++index)
            lists[index] = kLayouts[index].signatures;
        return PhraseMatcher(lists);
    }();
    return matcher;
}

} // namespace

NoticeLayoutMatch FindNoticeLayout(std::string_view lowerNotification)
{
    // The first layout in the table's order whose words stand on an unquoted line, where they
    // first do so.
    constexpr std::size_t kNone = std::string_view::npos;
    std::array<std::size_t, kLayouts.size()> firstAt;
    firstAt.fill(kNone);
    Signatures().ForEachMatch(lowerNotification, [&](std::size_t layout, std::size_t at) {
        // A quoted occurrence is passed over without shutting out a later unquoted one. The
        // comparison comes first and spares the line scan where the position could not lower the
        // result; npos, the largest value, lets the first find through.
        if (at < firstAt[layout] && OnUnquotedLine(lowerNotification, at))
            firstAt[layout] = at;
        // The search goes on after a find, since a layout higher in the table may have its words
        // further down the text.
        return true;
    });
    // Table order decides, not text order: with a plain phrase at 10 and a Sendmail one at 200,
    // the result is Sendmail at 200.
    for (std::size_t index = 0; index < kLayouts.size(); ++index) {
        if (firstAt[index] != kNone)
            return {&kLayouts[index], firstAt[index]};
    }
    return {};
}

} // namespace ApplyDaemon
