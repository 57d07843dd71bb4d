#include "applydaemon/FailedRecipientLines.h"

#include "applydaemon/AddressScan.h"
#include "applydaemon/BounceReason.h"
#include "applydaemon/PhraseSearch.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <cctype>

namespace ApplyDaemon {

namespace {

// Words after which a notice writes a failed recipient's address, lower case.
constexpr std::string_view kRecipientIntroductions[] = {
    "rcpt to:",          "rcpt to :",         "recipient:",         "recipient address:",
    "recipients:",       "failed recipient",  "delivered to ",      "deliver to ",
    "delivery to ",      "unknown user:",     "user unknown:",      "no such user:",
    "invalid recipient", "addressee:",        "mailbox:",           "address:",
    "not delivered to:", "undeliverable to:", "original-recipient:", "final-recipient:",
    "delivered to:",     "undeliverable to ", "attempts: ",
    "mailbox ",          "address ",          "user ",              "recipient ",
    "message to ",
    // The same labels in the languages mail servers most often localise their notices into.
    "empf\xc3\xa4nger:", "destinataire :",    "destinataire:",      "destinatario:",
    "ontvanger:",        "adresse:"};

// Words of a line that says why a recipient failed, lower case.
constexpr std::string_view kRecipientFailureCauses[] = {
    "not listed", "unknown", "no such", "does not exist", "doesn't exist", "not found",
    "disabled", "over quota", "quota exceeded", "mailbox full", "mailbox is full", "invalid",
    "no longer", "unavailable", "rejected", "refused", "not a valid", "exceeds", "quota"};

// Stems of the words with which a label names the recipient or its address, in the languages mail
// servers most often write their notices in, lower case ("Recipient's e-mail address :",
// "Adresse des Empf\xc3\xa4ngers:", "Destinat\xc3\xa1rio:").
constexpr std::string_view kRecipientLabelStems[] = {
    "recipient", "address", "addressee", "mailbox", "rcpt", "empf\xc3\xa4nger", "empfaenger",
    "adress", "adres", "destinat", "mottagar", "mottaker", "modtager", "ontvanger",
    "endere\xc3\xa7o", "endereco", "direcci", "indirizz", "sa\xc5\x86\xc4\x93m", "odbiorc",
    "p\xc5\x99\xc3\xadjemc", "vastaanottaja", "osoite", "user", "benutzer", "usuario",
    "usu\xc3\xa1rio", "utilisateur", "utente", "gebruiker", "anv\xc3\xa4ndare", "bruker", "account",
    "konto", "mail", "email"};
// Stems of the words that make such a label name someone else: the sender, a help desk, a host.
constexpr std::string_view kOtherPartyLabelStems[] = {
    "sender", "from", "reply", "return", "your", "absender", "remitent", "remetent",
    "avs\xc3\xa4nd", "exp\xc3\xa9" "dit", "mittent", "afzender", "avsender", "afsender", "report",
    "contact", "admin", "postmaster", "help", "support", "ip", "host", "server", "mta", "nadawc",
    "odes\xc3\xadlatel", "l\xc3\xa4hett\xc3\xa4j\xc3\xa4"};
// A label is short: a few words before its colon.
constexpr std::size_t kLongestLabel = 40;
constexpr std::size_t kMostLabelWords = 5;

constexpr std::string_view kAddressTypes[] = {"rfc822;", "rfc822:", "smtp;", "smtp:", "smtp="};

bool IsAddressEnd(char c)
{
    return c == ' ' || c == '\t' || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' ||
           c == ';' || c == '"' || c == '\'' || c == '[' || c == ']';
}

// ">" quotes a line; ">>>" opens a line of an SMTP transcript.
bool IsQuotedLine(std::string_view line)
{
    return line.starts_with(">") && !line.starts_with(">>>");
}

std::string_view SkipOpening(std::string_view token)
{
    while (!token.empty() && (token.front() == '<' || token.front() == '>' ||
                              token.front() == '*' || token.front() == '"' ||
                              token.front() == '\'' || token.front() == ' ' ||
                              token.front() == '\t'))
        token.remove_prefix(1);
    for (std::string_view type : kAddressTypes) {
        if (StartsWithNoCase(token, type)) {
            token.remove_prefix(type.size());
            return SkipOpening(token);
        }
    }
    return token;
}

void AddOnce(std::vector<std::string>& found, std::string address, const AddressFilter& ignore)
{
    if (address.empty() || ignore(address))
        return;
    bool known = std::any_of(found.begin(), found.end(), [&](const std::string& other) {
        return SameAddress(other, address);
    });
    if (!known)
        found.push_back(std::move(address));
}

void ReadAfterWords(std::string_view line, Phrases introductions, const AddressFilter& ignore,
                    std::vector<std::string>& found)
{
    std::string lower = ToLowerAscii(line);
    for (std::string_view words : introductions) {
        for (std::size_t at = lower.find(words); at != std::string::npos;
             at = lower.find(words, at + words.size()))
            AddOnce(found, AddressAtStartOf(line.substr(at + words.size())), ignore);
    }
}

// Calls `visit` for each word of a label: a run of letters (any byte above ASCII counts as one).
template <typename Visit>
void ForEachLabelWord(std::string_view label, Visit visit)
{
    auto isLetter = [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    };
    for (std::size_t start = 0; start < label.size();) {
        while (start < label.size() && !isLetter(label[start]))
            ++start;
        std::size_t end = start;
        while (end < label.size() && isLetter(label[end]))
            ++end;
        if (end > start)
            visit(label.substr(start, end - start));
        start = end;
    }
}

bool StartsWithAnyStem(std::string_view word, Phrases stems)
{
    return std::any_of(stems.begin(), stems.end(),
                       [&](std::string_view stem) { return StartsWithNoCase(word, stem); });
}

// The address after a label of any wording that names the recipient or its address:
// "Recipient's e-mail address : ann@example.com", "Adresse des Empf\xc3\xa4ngers: ann@example.com".
std::string AddressAfterRecipientLabel(std::string_view line)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon > kLongestLabel)
        return {};
    std::size_t words = 0;
    bool namesRecipient = false;
    bool namesOther = false;
    ForEachLabelWord(line.substr(0, colon), [&](std::string_view word) {
        ++words;
        namesRecipient = namesRecipient || StartsWithAnyStem(word, kRecipientLabelStems);
        namesOther = namesOther || StartsWithAnyStem(word, kOtherPartyLabelStems);
    });
    if (words > kMostLabelWords || !namesRecipient || namesOther)
        return {};
    return AddressAtStartOf(line.substr(colon + 1));
}

// Sendmail's transcript writes a failed recipient behind the reply code:
// "550 <ann@example.com>... User unknown".
std::string_view WithoutReplyCode(std::string_view line)
{
    bool code = line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                std::isdigit(static_cast<unsigned char>(line[1])) &&
                std::isdigit(static_cast<unsigned char>(line[2])) && line[3] == ' ';
    if (!code || line.find(">...") == std::string_view::npos)
        return line;
    return line.substr(4);
}

void ReadLine(std::string_view line, const AddressFilter& ignore, std::vector<std::string>& found)
{
    AddOnce(found, AddressAtStartOf(WithoutReplyCode(line)), ignore);
    ReadAfterWords(line, kRecipientIntroductions, ignore, found);
    AddOnce(found, AddressAfterRecipientLabel(line), ignore);
}

// Calls `read` for every unquoted line of the text that holds an "@".
template <typename Visit>
void ForEachLineWithAt(std::string_view text, Visit read)
{
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = TrimWhiteSpace(text.substr(position, end - position));
        if (!line.empty() && !IsQuotedLine(line) && line.find('@') != std::string_view::npos)
            read(line);
        position = end + 1;
    }
}

// Where an address after introducing words stands: right behind them, or, when the rest of the
// line holds none ("----- The following addresses had permanent fatal errors -----"), at the
// start of the next line that is not empty.
std::string_view AddressPlaceAfter(std::string_view text, std::size_t position)
{
    auto restOfLine = [&](std::size_t from) {
        return text.substr(from, std::min(text.find('\n', from), text.size()) - from);
    };
    std::string_view rest = restOfLine(position);
    if (rest.find('@') != std::string_view::npos)
        return rest;
    std::size_t next = text.find_first_not_of(" \t\r\n", position + rest.size());
    return next == std::string_view::npos ? std::string_view() : restOfLine(next);
}

// A heading that introduces a list of failed recipients: "the following recipients ...:",
// "----- The following addresses had permanent fatal errors -----", "was not delivered to:".
bool IntroducesRecipientList(std::string_view line)
{
    std::string lower = ToLowerAscii(line);
    bool closes = lower.ends_with(':') || lower.ends_with("-----");
    bool namesRecipients = lower.find("following") != std::string::npos &&
                           (lower.find("recipient") != std::string::npos ||
                            lower.find("address") != std::string::npos);
    return closes && (namesRecipients || SaysDeliveryFailed(lower));
}

// The mailbox name a list line holds: "ann", "ann (user not found)", "ann: no such user".
std::string_view LocalPartOfListLine(std::string_view line)
{
    std::size_t end = line.find_first_of(" \t:(");
    std::string_view name = line.substr(0, end);
    if (end != std::string_view::npos) {
        std::string_view rest = TrimWhiteSpace(line.substr(end));
        if (!rest.empty() && rest.front() != '(' && rest.front() != ':')
            return {};
    }
    bool letters = std::any_of(name.begin(), name.end(),
                               [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    bool mailboxChars = std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
               c == '+';
    });
    return letters && mailboxChars && name.front() != '.' && name.back() != '.'
               ? name
               : std::string_view();
}

constexpr std::size_t kLongestHeading = 300;

// The last sentence of a paragraph: a heading is the sentence right above its list ("... could
// not be delivered. Please contact:" introduces a help desk, not a failed recipient).
std::string_view LastSentence(std::string_view paragraph)
{
    std::string_view body = TrimWhiteSpace(paragraph);
    while (!body.empty() && (body.back() == '.' || body.back() == ':'))
        body.remove_suffix(1);
    std::size_t end = body.find_last_of(".!?");
    while (end != std::string_view::npos && end + 1 < body.size() && body[end + 1] != ' ')
        end = end == 0 ? std::string_view::npos : body.find_last_of(".!?", end - 1);
    return end == std::string_view::npos ? paragraph : TrimWhiteSpace(paragraph.substr(end + 1));
}

// The entries of the lists under headings, each once (case ignored): `entryOf` reads a line as an
// entry ("" when it is none), `isHeading` judges the paragraph right above the first entry (a
// sentence may wrap; the last sentence of its last kLongestHeading characters is judged). Blank
// lines may stand between the heading and its list, not inside the list. A heading is judged only
// where an entry stands under it: most lines open no list.
template <typename IsHeading, typename EntryOf>
std::vector<std::string> EntriesUnderHeadings(std::string_view text, IsHeading isHeading,
                                              EntryOf entryOf)
{
    std::vector<std::string> found;
    std::string paragraph; // the lines above since the last blank line, or the last paragraph
    bool paragraphClosed = false;
    bool inList = false;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = std::min(text.find('\n', position), text.size());
        std::string_view line = TrimWhiteSpace(text.substr(position, end - position));
        position = end + 1;
        if (line.empty()) {
            if (inList)
                paragraph.clear();
            inList = false;
            paragraphClosed = true;
            continue;
        }
        std::string entry = entryOf(line);
        if (!entry.empty() &&
            (inList || (!paragraph.empty() && isHeading(LastSentence(paragraph))))) {
            if (std::none_of(found.begin(), found.end(), [&](const std::string& other) {
                    return SameAddress(other, entry);
                }))
                found.push_back(std::move(entry));
            inList = true;
            paragraph.clear();
            continue;
        }
        inList = false;
        if (paragraphClosed)
            paragraph.clear();
        paragraphClosed = false;
        paragraph.append(paragraph.empty() ? "" : " ").append(line);
        if (paragraph.size() > kLongestHeading)
            paragraph.erase(0, paragraph.size() - kLongestHeading);
    }
    return found;
}

// Room beside the address on a line that holds it alone: "<>", quotes, a closing ".".
constexpr std::size_t kMailboxMarks = 4;

// The address of a line that holds one mailbox alone: "ann@example.com", "<ann@example.com>",
// "'ann@example.com'", "\"Ann Lee\" <ann@example.com>", "Ann Lee <ann@example.com>".
std::string LoneMailbox(std::string_view line)
{
    if (line.ends_with('>')) {
        std::size_t open = line.rfind('<');
        if (open == std::string_view::npos ||
            line.substr(0, open).find_first_of(":<>@") != std::string_view::npos)
            return {};
        line = line.substr(open);
    }
    std::string address = AddressAtStartOf(line);
    return line.size() <= address.size() + kMailboxMarks ? address : std::string();
}

} // namespace

std::vector<std::string> LocalPartsAfterRecipientHeading(std::string_view text)
{
    return EntriesUnderHeadings(text, IntroducesRecipientList, [](std::string_view line) {
        return std::string(LocalPartOfListLine(line));
    });
}

std::vector<std::string> MailboxesAfterFailureLine(std::string_view text,
                                                   const AddressFilter& ignore)
{
    auto failure = [](std::string_view heading) {
        return IntroducesRecipientList(heading) || SaysDeliveryFailed(ToLowerAscii(heading));
    };
    return EntriesUnderHeadings(text, failure, [&](std::string_view line) {
        std::string address = LoneMailbox(line);
        return address.empty() || ignore(address) ? std::string() : address;
    });
}

std::string AddressAtStartOf(std::string_view token)
{
    token = SkipOpening(token);
    if (std::string_view mail = MailAttributeOfX400(token); !mail.empty())
        token = mail;
    std::size_t end = 0;
    while (end < token.size() && !IsAddressEnd(token[end]))
        ++end;
    std::string_view candidate = token.substr(0, end);
    // "ann@example.com:" and "ann@example.com..." end a sentence, not the address.
    while (!candidate.empty() && (candidate.back() == ':' || candidate.back() == '.'))
        candidate.remove_suffix(1);
    if (candidate.find('@') == std::string_view::npos)
        return {};
    if (std::any_of(candidate.begin(), candidate.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return {};
    std::vector<std::string> addresses = FindAddressesInText(candidate);
    if (addresses.size() != 1 || addresses.front().size() != candidate.size())
        return {};
    return addresses.front();
}

std::vector<std::string> FailedRecipientsInLines(std::string_view text,
                                                 const AddressFilter& ignore)
{
    std::vector<std::string> found;
    ForEachLineWithAt(text, [&](std::string_view line) { ReadLine(line, ignore, found); });
    return found;
}

std::vector<std::string> AddressesAfterWords(std::string_view text, Phrases introductions,
                                             const AddressFilter& ignore)
{
    std::vector<std::string> found;
    if (introductions.empty()) // most layouts name none: no need to lower the whole text
        return found;
    std::string lower = ToLowerAscii(text);
    for (std::string_view words : introductions) {
        for (std::size_t at = lower.find(words); at != std::string::npos;
             at = lower.find(words, at + words.size())) {
            std::size_t lineStart = text.rfind('\n', at);
            lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
            if (IsQuotedLine(TrimWhiteSpace(text.substr(lineStart, at - lineStart))))
                continue;
            AddOnce(found, AddressAtStartOf(AddressPlaceAfter(text, at + words.size())), ignore);
        }
    }
    return found;
}

std::vector<std::string> AddressesOnFailureCauseLines(std::string_view text,
                                                      const AddressFilter& ignore)
{
    std::vector<std::string> found;
    ForEachLineWithAt(text, [&](std::string_view line) {
        std::string lower = ToLowerAscii(line);
        if (!ContainsAnyPhrase(lower, kRecipientFailureCauses) && !SaysDeliveryFailed(lower))
            return;
        for (std::string& address : FindAddressesInText(line))
            AddOnce(found, std::move(address), ignore);
    });
    return found;
}

} // namespace ApplyDaemon
