/*
 * Turns a server's status code and the words of its answer into one BounceCode. A text is searched
 * once for the phrases of all lists, and the outcome is kept as one bit per list, so later
 * questions read the bits and not the text. For a permanent failure the sender words are asked
 * first, then the status, then the remaining words, and the first match decides; a temporary
 * failure has a shorter order of its own. The phrase arrays, WordList and the matcher's arguments
 * must stay in step.
 */
#include "applydaemon/BounceReason.h"

#include "applydaemon/BounceClass.h"
#include "applydaemon/PhraseMatcher.h"
#include "applydaemon/StatusCodes.h"

#include "utility/text/AsciiCase.h"

#include <cstdint>
#include <string>

namespace ApplyDaemon {

namespace {

// All phrases are lower case; the text they are looked for in is made lower case first.
constexpr std::string_view kSenderListed[] = {
    "blocked using", "blacklist", "blocklist", "block list", "spamhaus", "spamcop", "barracuda",
    "dnsbl", "listed at ", "poor reputation", "bad reputation", "ip reputation",
    "sender reputation", "on our block"};
constexpr std::string_view kSenderUnauthenticated[] = {
    "dmarc", "dkim", "spf check", "spf fail", "spf record", "sender policy framework",
    "unauthenticated", "not authenticated", "authentication check", "authentication failed"};
constexpr std::string_view kRefusedAsSpam[] = {
    "spam", "unsolicited", "junk mail", "bulk mail", "phishing", "malware", "virus"};
constexpr std::string_view kSenderAddressRefused[] = {
    "sender address rejected", "sender rejected", "sender address refused", "sender denied",
    "sender verify failed", "bad sender"};
// Gives MailboxFull only for a temporary failure; a permanent one becomes PermanentFailure. The
// text "mailbox size limit" also holds "size limit" of kNotAboutRecipient, so this list has to be
// asked before that one. Some literals are split, as in "\xc3\xa5" "dan", because a hex escape
// takes in every hex digit that follows it, and d and a are hex digits.
constexpr std::string_view kMailboxFull[] = {
    "mailbox full", "mailbox is full", "mailbox quota", "over quota", "overquota",
    "quota exceeded", "exceeded storage", "exceeds quota", "out of storage", "insufficient storage",
    "not enough space", "inbox is full", "mailfolder is over", "mailbox size limit",
    "mailbox exceeds", "exceeds allowed size", "exceeds the allowed size",
    // In other languages, also without accents.
    "postfach ist voll", "postfach voll", "bo\xc3\xaete pleine", "boite pleine",
    "bo\xc3\xaete aux lettres pleine", "buz\xc3\xb3n lleno", "buzon lleno",
    "buz\xc3\xb3n est\xc3\xa1 lleno", "caixa postal cheia", "caixa de correio cheia",
    "caixa cheia", "cota excedida", "brevl\xc3\xa5" "dan \xc3\xa4r full", "postkassen er full",
    "casilla llena", "casilla de correo llena", "espacio en casilla", "skrzynka jest pe\xc5\x82na",
    "postilaatikko on t\xc3\xa4ynn\xc3\xa4"};
constexpr std::string_view kMailboxDisabled[] = {
    "account disabled", "account is disabled", "is disabled", "mailbox disabled", "been disabled",
    "account has been disabled", "mailbox is inactive", "account is inactive", "inactive account",
    "account suspended", "account has been suspended", "account is suspended", "deactivated",
    "account expired", "mailbox has been closed", "no longer active", "no longer in use"};
// Holds broad phrases: "domain does not exist" contains "does not exist", so PermanentCode asks
// about the domain before it asks this list.
constexpr std::string_view kRecipientUnknown[] = {
    "user unknown", "unknown user", "no such user", "no such mailbox", "no such recipient",
    "no such person", "no mailbox here", "mailbox not found", "mailbox unavailable",
    "mailbox does not exist", "mailbox doesn't exist", "does not exist", "doesn't exist",
    "not exist", "address not found", "recipient not found", "user not found",
    "unknown recipient", "invalid recipient", "recipient address rejected", "recipient unknown",
    "unknown address", "invalid mailbox", "not a valid mailbox", "no longer valid",
    "address couldn't be found", "address could not be found", "wasn't found at", "not listed in",
    "unrouteable address", "user doesn't have", "user does not have", "unknown local part",
    "addressee unknown", "account does not exist", "bad destination mailbox",
    "not a valid user", "not a valid recipient", "no valid recipient",
    // In other languages, also without accents.
    "unbekannt", "existiert nicht", "n'existe pas", "inconnu", "no existe", "desconocido",
    "n\xc3\xa3o existe", "nao existe", "desconhecido", "inexistente", "sconosciuto",
    "bestaat niet", "onbekend", "finns inte", "ok\xc3\xa4nd", "finnes ikke", "ukjent",
    "neeksist", "gick inte att hitta", "nie istnieje", "nieznany", "neexistuje", "nezn\xc3\xa1m",
    "ei ole olemassa", "tuntematon"};
// Read for both kinds of failure: a permanent one gives DomainNotFound, a temporary one
// HostUnreachable.
constexpr std::string_view kDomainNotFound[] = {
    "host unknown", "domain not found", "domain name not found", "host not found",
    "no such domain", "domain does not exist", "unrouteable domain", "nxdomain",
    "name service error", "no mx record", "no mail exchanger", "unknown domain",
    "host or domain name not found", "unknown host"};
constexpr std::string_view kNotAboutRecipient[] = {
    "message too large", "message too big", "message size exceeds", "size limit",
    "message is too large", "exceeds the maximum size", "message length exceeds"};
constexpr std::string_view kRefusedByPolicy[] = {
    "policy", "not authorized", "not authorised", "access denied", "relay access denied",
    "relaying denied", "relay not permitted", "administrative prohibition"};
// Chooses a code for temporary failures only. A permanent failure that says just "connection
// refused" ends as PermanentFailure.
constexpr std::string_view kHostUnreachable[] = {
    "timed out", "connection refused", "connection died", "connection lost", "no route to host",
    "network is unreachable", "host unreachable", "retry timeout", "try again later",
    "temporarily unavailable", "temporary lookup failure"};
// Chooses no code of its own. It counts only in NamesCause, so that a notice saying "deferred" is
// known to name a cause; Code then reaches TransientFailure as its default.
constexpr std::string_view kTransient[] = {
    "retry timeout", "timed out", "too long", "temporar", "deferred", "connection died",
    "connection refused", "try again later", "not going to try again"};
// Whatever matches here is found in kDelayed too: two phrases are repeated there, and the third
// contains "still undelivered". A new phrase needs the same care if a warning is still to count as
// a delay.
constexpr std::string_view kWarning[] = {
    "warning message only", "this is a warning only", "warning: message still undelivered"};
constexpr std::string_view kDelayed[] = {
    "warning message only", "this is a warning only", "you do not need to resend",
    "will keep trying", "will retry", "will be retried", "still being retried",
    "has not yet been delivered", "not yet been delivered", "delivery attempts will continue",
    "delivery incomplete", "has been delayed", "delivery delayed", "message delayed",
    "still undelivered"};
// A server that gave up because its retries ran out: the cause was temporary all along.
constexpr std::string_view kRetriesRanOut[] = {
    "retry timeout exceeded", "retry time not reached for any host",
    "have been failing for a long time", "could not be delivered for", "message expired",
    "too long in the queue", "in the queue too long", "maximum queue time"};
// A text may set this bit and the Failed bit together: "permanent error" stands in both lists.
constexpr std::string_view kPermanent[] = {
    "permanent error", "permanent fatal", "fatal error", "fatal delivery error"};
// Says that delivery failed but not why, so these phrases are left out of kCauses. Split literals
// such as "n\xc3\xa5" "dde inte" keep the letters after the escape from being read as more hex
// digits.
constexpr std::string_view kFailed[] = {
    "could not be delivered", "couldn't be delivered", "could not deliver", "was not delivered",
    "wasn't delivered", "not able to deliver", "unable to deliver", "wasn't able to deliver",
    "permanent fatal error", "delivery failed", "delivery has failed", "failed permanently",
    "address(es) failed", "cannot be reached", "did not reach", "undeliverable",
    "permanent error", "delivery to the following recipient", "cannot be delivered",
    "can't be delivered", "could not be sent", "delivery error", "delivery failure",
    "message was rejected", "has been rejected", "was rejected", "were rejected", "was refused",
    "has been blocked",
    // The same in the languages mail servers most often localise their notices into, also as
    // servers write them without accents.
    "nicht zugestellt werden", "unzustellbar", "konnte nicht zugestellt", "nicht zustellbar",
    "zustellung fehlgeschlagen", "konnte nicht ausgeliefert", "n'a pas pu \xc3\xaatre remis",
    "n'a pas pu etre remis", "non remis", "non distribuable", "\xc3\xa9" "chec de la remise",
    "no se pudo entregar", "no pudo ser entregado", "no ha podido ser entregado",
    "no se ha podido entregar", "no pudo entregarse", "imposible entregar", "fallo en la entrega",
    "error en la entrega", "n\xc3\xa3o foi poss\xc3\xadvel entregar", "nao foi possivel entregar",
    "n\xc3\xa3o p\xc3\xb4" "de ser entregue", "nao pode ser entregue", "n\xc3\xa3o foi entregue",
    "nao foi entregue", "falha na entrega", "n\xc3\xa3o entregue",
    "non \xc3\xa8 stato possibile recapitare", "impossibile recapitare", "mancato recapito",
    "kon niet worden afgeleverd", "kon niet worden bezorgd", "onbestelbaar", "kunde inte levereras",
    "kunde inte n\xc3\xa5s", "n\xc3\xa5" "dde inte", "leveransen misslyckades", "ej levererbart",
    "kunne ikke leveres", "kunne ikke n\xc3\xa5s", "kunne ikke afleveres", "levering mislyktes",
    "nevar\xc4\x93ja pieg\xc4\x81" "d\xc4\x81t", "neizdev\xc4\x81s pieg\xc4\x81" "d\xc4\x81t",
    "gick inte att leverera", "olevererbart", "n\xc3\xa3o p\xc3\xb4" "de ser enviada",
    "n\xc3\xa3o pode ser enviada", "nao pode ser enviada", "fehler bei der auslieferung",
    "fehler bei der zustellung", "auslieferung fehlgeschlagen", "non \xc3\xa8 stato consegnato",
    "non pu\xc3\xb2 essere consegnato", "consegna non riuscita",
    "n'a pas pu \xc3\xaatre d\xc3\xa9livr\xc3\xa9", "impossible de remettre",
    "non d\xc3\xa9livr\xc3\xa9", "niet afgeleverd",
    "nie mo\xc5\xbc" "e zosta\xc4\x87 dostarczon", "nie zosta\xc5\x82" "a dostarczon",
    "nie mo\xc5\xbcna dostarczy\xc4\x87", "nie mog\xc5\x82" "a zosta\xc4\x87 dostarczon",
    "nelze doru\xc4\x8dit", "nemohla b\xc3\xbdt doru\xc4\x8d" "ena", "nebyla doru\xc4\x8d" "ena",
    "ei voitu toimittaa", "toimitus ep\xc3\xa4onnistui"};

// The code a precise status names by itself; 0 for statuses that need the words.
int CodeOfStatus(const StatusParts& status)
{
    // The class digit is not looked at here, since PermanentCode is the only caller and the
    // failure is already known to be final. The caller takes any nonzero result as decided.
    int subject = status.subject;
    int detail = status.detail;
    // 5.1.1 gives subject 1 and detail 1, hence RecipientUnknown. Other details of subject 1 can
    // concern the domain or the sender, so the subject alone is not enough.
    if (subject == 1 && (detail == 0 || detail == 1 || detail == 3 || detail == 6 || detail == 10))
        return BounceCode::RecipientUnknown;
    // Both 5.1.2 and 5.4.4 end here; the rest of subject 4 is left to the words.
    if ((subject == 1 && detail == 2) || (subject == 4 && detail == 4))
        return BounceCode::DomainNotFound;
    // The address at fault in 5.1.7 and 5.1.8 is the sender's, so the recipient must not be
    // reported as unknown.
    if (subject == 1 && (detail == 7 || detail == 8))
        return BounceCode::SenderAddressRefused;
    if (subject == 2 && detail == 1)
        return BounceCode::MailboxDisabled;
    if (subject == 2 && detail == 2)
        return BounceCode::PermanentFailure; // a full mailbox the server has given up on
    // 5.2.3 and 5.3.4 concern the size of the message, and subject 6 its content, whatever the
    // detail. The recipient's address is not in question.
    if ((subject == 2 && detail == 3) || (subject == 3 && detail == 4) || subject == 6)
        return BounceCode::NotAboutRecipient;
    // Vague statuses such as 5.0.0, 5.2.0 or 5.5.0 come out as 0, and the words then decide.
    return 0;
}

// The lists in the order the matcher numbers them.
enum WordList : unsigned {
    // Number 0, so its bit is 1. Each later list takes the next number, which must be its place in
    // the matcher's arguments.
    SenderListed,
    SenderUnauthenticated,
    RefusedAsSpam,
    SenderAddressRefused,
    MailboxFull,
    MailboxDisabled,
    RecipientUnknown,
    DomainNotFound,
    NotAboutRecipient,
    RefusedByPolicy,
    HostUnreachable,
    Transient,
    Warning,
    Delayed,
    RetriesRanOut,
    Permanent,
    Failed,
};

// The one is made 64 bits wide before the shift, to match the mask. MailboxFull is number 4, so
// its bit is 16. List numbers must stay below 64.
constexpr std::uint64_t Bit(WordList list)
{
    return std::uint64_t{1} << list;
}

// The lists from SenderListed to Transient, numbers 0 to 11, which makes the mask 4095. Warning,
// Delayed, RetriesRanOut, Permanent and Failed tell how a delivery stands and not what stopped it.
constexpr std::uint64_t kCauses =
    Bit(SenderListed) | Bit(SenderUnauthenticated) | Bit(RefusedAsSpam) |
    Bit(SenderAddressRefused) | Bit(MailboxFull) | Bit(MailboxDisabled) | Bit(RecipientUnknown) |
    Bit(DomainNotFound) | Bit(NotAboutRecipient) | Bit(RefusedByPolicy) | Bit(HostUnreachable) |
    Bit(Transient);

// Built at the first call and shared by all later ones; the language makes that first construction
// happen once even when threads race for it. A list put in the wrong place still compiles, but its
// phrases would then answer for another list.
const PhraseMatcher& Vocabulary()
{
    // In the order of WordList.
    static const PhraseMatcher matcher{
        kSenderListed,      kSenderUnauthenticated, kRefusedAsSpam,    kSenderAddressRefused,
        kMailboxFull,       kMailboxDisabled,       kRecipientUnknown, kDomainNotFound,
        kNotAboutRecipient, kRefusedByPolicy,       kHostUnreachable,  kTransient,
        kWarning,           kDelayed,               kRetriesRanOut,    kPermanent,
        kFailed};
    return matcher;
}

} // namespace

// Keeps the bits and not the text, so the text may go away once the constructor returns. Capital
// letters must be lowered beforehand, since the phrases are lower case.
FailureWords::FailureWords(std::string_view lower) : found_(Vocabulary().ListsFound(lower)) {}

bool FailureWords::Has(unsigned list) const
{
    return (found_ & (std::uint64_t{1} << list)) != 0;
}

// The order is the rule here: the first match returns. "User unknown" with 5.7.1 gives
// RefusedByPolicy, with 5.5.0 RecipientUnknown, and 5.1.1 with "blocked using" gives SenderListed.
int FailureWords::PermanentCode(const StatusParts& status) const
{
    // Asked before the spam words because a block list's name can contain them, as "spamhaus"
    // does.
    if (Has(SenderListed))
        return BounceCode::SenderListed;
    if (Has(SenderUnauthenticated))
        return BounceCode::SenderUnauthenticated;
    if (Has(RefusedAsSpam))
        return BounceCode::RefusedAsSpam;
    // Security and policy statuses refuse the sender, whatever else the text says.
    if (status.subject == 7)
        return BounceCode::RefusedByPolicy;
    // A precise status outranks all the words below: 5.1.1 with "mailbox full" is
    // RecipientUnknown.
    if (int code = CodeOfStatus(status))
        return code;
    // The same answer as for status 5.2.2, so a full mailbox given up on has one code whether the
    // status or the words tell of it.
    if (Has(MailboxFull))
        return BounceCode::PermanentFailure;
    if (Has(MailboxDisabled))
        return BounceCode::MailboxDisabled;
    // Must come before RecipientUnknown, whose "does not exist" also occurs in "domain does not
    // exist".
    if (Has(DomainNotFound))
        return BounceCode::DomainNotFound;
    if (Has(RecipientUnknown))
        return BounceCode::RecipientUnknown;
    if (Has(SenderAddressRefused))
        return BounceCode::SenderAddressRefused;
    if (Has(NotAboutRecipient))
        return BounceCode::NotAboutRecipient;
    if (Has(RefusedByPolicy))
        return BounceCode::RefusedByPolicy;
    // Reached when neither status nor words name a cause used above, also when only
    // kHostUnreachable or kTransient matched.
    return BounceCode::PermanentFailure;
}

// `permanent` picks the path, not the class digit in `status`. On the temporary path the words
// about spam, block lists and authentication are not consulted: 4.7.1 with "blocked using" gives
// TransientFailure.
int FailureWords::Code(std::string_view status, bool permanent) const
{
    StatusParts parts = SplitStatus(status);
    if (permanent)
        return PermanentCode(parts);
    // Asked before the host: 4.4.1 with "mailbox full" is MailboxFull.
    if ((parts.subject == 2 && parts.detail == 2) || Has(MailboxFull))
        return BounceCode::MailboxFull;
    // A domain not found for now may only be a failed lookup, so it counts as an unreachable host
    // and not as DomainNotFound.
    if (parts.subject == 4 || Has(HostUnreachable) || Has(DomainNotFound))
        return BounceCode::HostUnreachable;
    return BounceCode::TransientFailure;
}

// One test against the mask covers twelve lists. "Could not be delivered" alone gives false here
// although SaysFailed is true.
bool FailureWords::NamesCause() const
{
    return (found_ & kCauses) != 0;
}

bool FailureWords::SaysDelayed() const
{
    return Has(Delayed);
}

// When this is true SaysDelayed is true as well, because kDelayed covers the warning phrases.
bool FailureWords::SaysWarning() const
{
    return Has(Warning);
}

bool FailureWords::SaysFailed() const
{
    return Has(Failed);
}

bool FailureWords::SaysRetriesRanOut() const
{
    return Has(RetriesRanOut);
}

bool FailureWords::SaysPermanent() const
{
    return Has(Permanent);
}

// Takes the text in any case and lowers a copy itself, unlike the functions below, which search
// the text as it is given.
int FailureCode(std::string_view status, std::string_view text, bool permanent)
{
    return FailureWords(ToLowerAscii(text)).Code(status, permanent);
}

// This and each function below search the whole text anew; build one FailureWords to ask several
// questions about the same text.
bool NamesFailureCause(std::string_view lower)
{
    return FailureWords(lower).NamesCause();
}

bool SaysDeliveryIsDelayed(std::string_view lower)
{
    return FailureWords(lower).SaysDelayed();
}

bool SaysItIsAWarning(std::string_view lower)
{
    return FailureWords(lower).SaysWarning();
}

bool SaysDeliveryFailed(std::string_view lower)
{
    return FailureWords(lower).SaysFailed();
}

bool SaysRetriesRanOut(std::string_view lower)
{
    return FailureWords(lower).SaysRetriesRanOut();
}

bool SaysFailureIsPermanent(std::string_view lower)
{
    return FailureWords(lower).SaysPermanent();
}

} // namespace ApplyDaemon
