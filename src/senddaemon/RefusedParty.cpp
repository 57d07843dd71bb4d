#include "senddaemon/RefusedParty.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/UnicodeCase.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace SendDaemon {

namespace {

enum class Party { None, Sender, Recipient };

// A word of a statement, or an address ("<a@b>", "a@b") standing in it.
struct Token {
    std::string_view text;
    bool address = false;
};
using Statement = std::vector<Token>;

// Stems: a word that begins with one is it (compounds such as "Absenderadresse" too), letters of
// any alphabet compared without case.
constexpr std::string_view kSenderStems[] = {
    "sender", "mailfrom", "envelopefrom", "returnpath", "originator", "absender", "remitent",
    "remetent", "mittent", "exp\xc3\xa9" "diteur", "expediteur", "afzender", "avs\xc3\xa4ndar",
    "avsender", "afsender", "nadawc", "odes\xc3\xadlatel", "l\xc3\xa4hett\xc3\xa4j\xc3\xa4"};
// A party in two words, each whole: "MAIL FROM", "MAIL_FROM", "Return-Path", "RCPT TO".
struct Pair {
    std::string_view first;
    std::string_view second;
    Party party;
};
constexpr Pair kPairs[] = {{"mail", "from", Party::Sender},
                           {"envelope", "from", Party::Sender},
                           {"return", "path", Party::Sender},
                           {"rcpt", "to", Party::Recipient}};
constexpr std::string_view kRecipientStems[] = {
    "recipient", "rcpt", "user", "mailbox", "account", "address", "destinat", "empf\xc3\xa4nger",
    "empfaenger", "benutzer", "postfach", "konto", "adress", "utilisateur", "usuario",
    "usu\xc3\xa1rio", "utente", "casella", "indirizz", "buz\xc3\xb3n", "direcci\xc3\xb3n",
    "endere\xc3\xa7o", "ontvanger", "gebruiker", "mottagar", "modtager", "mottaker", "odbiorc",
    "p\xc5\x99\xc3\xadjemc", "vastaanottaj"};
// Words that neither name nor say anything of a party.
constexpr std::string_view kArticles[] = {
    "the", "a", "an", "your", "our", "this", "that", "its", "their", "der", "die", "das", "den",
    "dem", "des", "ihr", "ihre", "le", "la", "les", "l", "votre", "el", "los", "su", "il", "lo",
    "het", "uw"};
// A party after one of these is the object of a request or a preposition, not the subject.
// ("an", the English article, is no mark: "an originator" may be refused.)
constexpr std::string_view kObjectMarks[] = {
    "to", "ask", "asking", "contact", "tell", "notify", "inform", "advise", "au", "aux",
    "\xc3\xa0", "al", "aan", "till", "til"};
// A subject followed by one of these is placed in the party after it.
constexpr std::string_view kPlacings[] = {"in", "of", "for", "im", "von", "de", "du", "del",
                                          "della", "di", "da", "van", "fr\xc3\xa5n", "fra", "av",
                                          "w", "z"};
// Words between a party and what it was told.
constexpr std::string_view kAuxiliaries[] = {
    "has", "have", "was", "were", "is", "are", "will", "be", "been", "being", "wird", "wurde",
    "werden", "wurden", "ist", "sind", "a", "ont", "\xc3\xa9t\xc3\xa9", "sera", "seront", "sont",
    "fue", "fueron", "ha", "han", "son", "sido", "stato", "stati", "sono", "\xc3\xa8", "wordt",
    "worden", "zijn"};
constexpr std::string_view kNotices[] = {
    "notified", "informed", "told", "warned", "alerted", "benachrichtigt", "informiert",
    "notifi\xc3\xa9", "inform\xc3\xa9", "avis\xc3\xa9", "pr\xc3\xa9venu", "notificad", "informad",
    "avisad", "avvisat", "informat", "notificat", "ge\xc3\xafnformeerd", "verwittigd"};
// What a server says of a sender it took ("MAIL FROM was accepted", "sender ok").
constexpr std::string_view kAcceptances[] = {"accept", "akzeptiert", "angenommen",   "acept",
                                             "aceit",  "accettat",   "geaccepteerd", "aanvaard"};
constexpr std::string_view kAcceptanceWords[] = {"ok", "okay"};

bool IsWordByte(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z');
}

bool EndsStatement(std::string_view text, std::size_t at)
{
    switch (text[at]) {
    case ';': case ':': case '!': case '?': case '=': case '(': case ')': case '[': case ']':
    case '\r': case '\n':
        return true;
    case '.':
        return at + 1 == text.size() || !IsWordByte(text[at + 1]);
    default:
        return false;
    }
}

// The words of a stretch of text without addresses, into the statements.
void AddWords(std::string_view text, std::vector<Statement>& statements)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (EndsStatement(text, at)) {
            if (!statements.back().empty())
                statements.emplace_back();
            ++at;
        } else if (IsWordByte(text[at])) {
            const std::size_t end =
                std::find_if_not(text.begin() + at, text.end(), IsWordByte) - text.begin();
            statements.back().push_back({text.substr(at, end - at)});
            at = end;
        } else {
            ++at;
        }
    }
}

// A blank-separated piece that holds an "@" is an address, but for what stands before its "<"
// ("FROM:<a@b>") or, without one, before its first ":" or "=" ("from=a@b").
void AddPiece(std::string_view piece, std::vector<Statement>& statements)
{
    if (piece.find('@') == std::string_view::npos) {
        AddWords(piece, statements);
        return;
    }
    std::size_t start = piece.find('<');
    if (start == std::string_view::npos) {
        start = piece.find_first_of(":=");
        start = start == std::string_view::npos || start > piece.find('@') ? 0 : start + 1;
    }
    AddWords(piece.substr(0, start), statements);
    const std::size_t close = piece.find('>', start);
    const std::size_t end = close == std::string_view::npos ? piece.size() : close + 1;
    statements.back().push_back({piece.substr(start, end - start), true});
    AddWords(piece.substr(end), statements);
}

std::vector<Statement> StatementsOf(std::string_view text)
{
    std::vector<Statement> statements(1);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        AddPiece(text.substr(at, end - at), statements);
        at = end + 1;
    }
    return statements;
}

bool IsWord(const Token& token, std::string_view word)
{
    return !token.address && EqualsNoCaseAscii(token.text, word);
}

template <std::size_t N>
bool IsOneOf(const Token& token, const std::string_view (&words)[N])
{
    return std::any_of(std::begin(words), std::end(words),
                       [&](std::string_view word) { return IsWord(token, word); });
}

template <std::size_t N>
bool BeginsWithOneOf(const Token& token, const std::string_view (&stems)[N])
{
    const auto begins = [&](std::string_view stem) {
        return token.text.size() >= stem.size() &&
               EqualsNoCase(token.text.substr(0, stem.size()), stem);
    };
    return !token.address && std::any_of(std::begin(stems), std::end(stems), begins);
}

struct Named {
    Party party = Party::None;
    std::size_t words = 0;
};

// The party a term beginning at `at` names, and how many words the term takes.
Named PartyAt(const Statement& statement, std::size_t at)
{
    const Token& token = statement[at];
    if (at + 1 < statement.size())
        for (const Pair& pair : kPairs)
            if (IsWord(token, pair.first) && IsWord(statement[at + 1], pair.second))
                return {pair.party, 2};
    if (BeginsWithOneOf(token, kSenderStems))
        return {Party::Sender, 1};
    if (BeginsWithOneOf(token, kRecipientStems))
        return {Party::Recipient, 1};
    // "From address", "From user": the field names whose address it is.
    if (IsWord(token, "from") && at + 1 < statement.size() &&
        BeginsWithOneOf(statement[at + 1], kRecipientStems))
        return {Party::Sender, 2};
    return {};
}

std::size_t SkipArticles(const Statement& statement, std::size_t at)
{
    while (at < statement.size() && IsOneOf(statement[at], kArticles))
        ++at;
    return at;
}

bool FollowsAnObjectMark(const Statement& statement, std::size_t at)
{
    while (at > 0 && IsOneOf(statement[at - 1], kArticles))
        --at;
    return at > 0 && IsOneOf(statement[at - 1], kObjectMarks);
}

// "unknown user in MAIL FROM", "user of the sender": a placing soon after the subject, then the
// sender within a word (articles aside).
bool PlacedInTheSender(const Statement& statement, std::size_t after)
{
    for (std::size_t at = after; at < std::min(after + 2, statement.size()); ++at) {
        if (!IsOneOf(statement[at], kPlacings))
            continue;
        const std::size_t next = SkipArticles(statement, at + 1);
        for (std::size_t term = next; term < std::min(next + 2, statement.size()); ++term)
            if (PartyAt(statement, term).party == Party::Sender)
                return true;
    }
    return false;
}

// The statement holds nothing but names of parties, articles and addresses ("Sender: a@b",
// "MAIL FROM <a@b> RCPT TO <c@d>").
bool OnlyNames(const Statement& statement)
{
    for (std::size_t at = 0; at < statement.size();) {
        const Named named = PartyAt(statement, at);
        const bool naming = named.party != Party::None || statement[at].address ||
                            IsOneOf(statement[at], kArticles);
        if (!naming)
            return false;
        at += std::max<std::size_t>(named.words, 1);
    }
    return true;
}

// "sender notified", "senders are notified", "MAIL FROM was accepted": what the sender was told,
// or that it was taken, is no refusal of it.
bool SaysItWasToldOrTaken(const Statement& statement, std::size_t after)
{
    while (after < statement.size() && IsOneOf(statement[after], kAuxiliaries))
        ++after;
    if (after == statement.size())
        return false;
    const Token& word = statement[after];
    return BeginsWithOneOf(word, kNotices) || BeginsWithOneOf(word, kAcceptances) ||
           IsOneOf(word, kAcceptanceWords);
}

bool RefusesTheSender(const Statement& statement)
{
    for (std::size_t at = 0; at < statement.size(); ++at) {
        const Named named = PartyAt(statement, at);
        if (named.party == Party::None || FollowsAnObjectMark(statement, at))
            continue;
        if (named.party == Party::Recipient)
            return PlacedInTheSender(statement, at + named.words);
        return !OnlyNames(statement) && !SaysItWasToldOrTaken(statement, at + named.words);
    }
    return false;
}

} // namespace

bool RefusesTheSender(std::string_view text)
{
    const std::vector<Statement> statements = StatementsOf(text);
    return std::any_of(statements.begin(), statements.end(),
                       [](const Statement& statement) { return RefusesTheSender(statement); });
}

} // namespace SendDaemon
