#include "applydaemon/ForwardedText.h"

#include "applydaemon/MailSystemSender.h"
#include "applydaemon/MessageOrigin.h"
#include "applydaemon/NoticeLayouts.h"
#include "applydaemon/PhraseSearch.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace ApplyDaemon {

namespace {

// All phrases are lower case, in the languages the notices are read in.

// The line a mail program writes above a message that a person forwards in the text.
constexpr std::string_view kForwardLines[] = {
    "forwarded message", "weitergeleitete nachricht", "message transf\xc3\xa9r\xc3\xa9",
    "mensaje reenviado", "mensagem encaminhada", "messaggio inoltrato", "doorgestuurd bericht",
    "vidarebefordrat meddelande", "videresendt melding", "videresendt meddelelse",
    "przekazana wiadomo\xc5\x9b\xc4\x87", "wiadomo\xc5\x9b\xc4\x87 przekazana",
    "p\xc5\x99" "eposlan\xc3\xa1 zpr\xc3\xa1va", "v\xc3\xa4litetty viesti",
    "p\xc4\x81rs\xc5\xabt\xc4\xabts zi\xc5\x86ojums"};

// The verb of the line a mail program writes above a quoted message ("On ..., Ann wrote:").
constexpr std::string_view kAttributionVerbs[] = {
    "wrote", "a \xc3\xa9" "crit", "schrieb", "escribi\xc3\xb3", "escreveu", "ha scritto", "schreef",
    "skrev", "napisa\xc5\x82", "napsal", "kirjoitti", "rakst\xc4\xabja"};

// The forward line is a short heading of its own; in a sentence the words tell of a forward
// rather than introduce one.
constexpr std::size_t kLongestForwardLine = 60;
// A label of the fields of a forwarded message ("From", "Enviado el", "Lähettäjä").
constexpr std::size_t kLongestFieldLabel = 30;
constexpr std::size_t kMostFieldLabelWords = 3;
constexpr std::size_t kLeastFieldLines = 3;

struct TextLine {
    std::string_view text; // trimmed
    std::size_t next = 0;  // where the following line begins
};

TextLine LineAt(std::string_view text, std::size_t position)
{
    std::size_t end = std::min(text.find('\n', position), text.size());
    return {TrimWhiteSpace(text.substr(position, end - position)), end + 1};
}

// A line that quotes (">", where ">>>" opens a line of an SMTP transcript) or introduces a quote
// ("..., Ann wrote:").
bool StartsQuote(std::string_view line)
{
    if (line.starts_with('>'))
        return !line.starts_with(">>>");
    return line.ends_with(':') && ContainsAnyPhrase(line, kAttributionVerbs);
}

// The words end the line, but for the dashes or the colon around them ("---------- Forwarded
// message ---------", "Begin forwarded message:").
bool IsForwardLine(std::string_view line)
{
    if (line.size() > kLongestForwardLine)
        return false;
    std::string_view words = line.substr(0, line.find_last_not_of("-: \t") + 1);
    return std::any_of(std::begin(kForwardLines), std::end(kForwardLines),
                       [&](std::string_view phrase) { return words.ends_with(phrase); });
}

// A line without letters or digits: the rule a mail program draws above a forwarded message.
bool IsRule(std::string_view line)
{
    return std::none_of(line.begin(), line.end(), [](char c) {
        return IsWordLetter(c) || std::isdigit(static_cast<unsigned char>(c));
    });
}

// Words between runs of dashes, as Outlook frames the line above a forwarded message in its
// user's language ("-----Oryginalna wiadomość-----").
bool IsFramedLine(std::string_view line)
{
    constexpr std::string_view kFrame = "-----";
    return line.size() > 2 * kFrame.size() && line.starts_with(kFrame) && line.ends_with(kFrame);
}

// "Label: value", the label of one to three words; `value` is set to what follows the colon.
bool IsLabelLine(std::string_view line, std::string_view& value)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > kLongestFieldLabel)
        return false;
    std::string_view label = line.substr(0, colon);
    bool lettersOnly = std::all_of(label.begin(), label.end(), [](char c) {
        return IsWordLetter(c) || c == '-' || c == '.' || c == ' ';
    });
    std::size_t words = 1 + std::count(label.begin(), label.end(), ' ');
    if (!lettersOnly || label.front() == ' ' || label.ends_with(' ') ||
        words > kMostFieldLabelWords)
        return false;
    value = TrimWhiteSpace(line.substr(colon + 1));
    return true;
}

// One mailbox: an address alone, or a name and the address in angle brackets or in Outlook's
// "[mailto:...]".
bool NamesOneMailbox(std::string_view value)
{
    std::size_t at = value.find('@');
    if (at == std::string_view::npos || value.find_first_of(",;") != std::string_view::npos)
        return false;
    for (auto [open, close] : {std::pair{'<', '>'}, std::pair{'[', ']'}}) {
        if (value.ends_with(close)) {
            std::size_t start = value.rfind(open);
            return start != std::string_view::npos && start < at &&
                   value.find(' ', start) == std::string_view::npos;
        }
    }
    return value.find_first_of(" \t") == std::string_view::npos;
}

// The lines that begin at `start` are set out as the fields of a message.
bool SetsOutFields(std::string_view text, std::size_t start)
{
    std::size_t lines = 0;
    for (std::size_t position = start; position < text.size() && lines < kLeastFieldLines;) {
        TextLine line = LineAt(text, position);
        std::string_view value;
        if (!IsLabelLine(line.text, value) || (lines == 0 && !NamesOneMailbox(value)))
            return false;
        ++lines;
        position = line.next;
    }
    return lines == kLeastFieldLines;
}

// The address of a value that names one mailbox (NamesOneMailbox): bare, in angle brackets or in
// Outlook's "[mailto:...]"; "" for any other value.
std::string_view SoleMailbox(std::string_view value)
{
    if (!NamesOneMailbox(value))
        return {};
    if (!value.ends_with('>') && !value.ends_with(']'))
        return value;
    std::string_view address = value.substr(value.find_last_of("<[") + 1);
    address.remove_suffix(1);
    constexpr std::string_view kMailto = "mailto:";
    if (address.size() > kMailto.size() && StartsWithNoCase(address, kMailto))
        address.remove_prefix(kMailto.size());
    return address;
}

bool HasLayoutAbove(std::string_view text, std::size_t position)
{
    NoticeLayoutMatch above = FindNoticeLayout(text.substr(0, position));
    return above.layout != nullptr && above.layout->particular;
}

} // namespace

QuoteStart FindQuoteOrForward(std::string_view lower)
{
    bool paragraphStart = true;
    // Below a layout's words, fields are the notice's; they stand below every later run too.
    bool underLayout = false;
    for (std::size_t position = 0; position < lower.size();) {
        TextLine line = LineAt(lower, position);
        if (StartsQuote(line.text))
            return {position, false};
        if (IsForwardLine(line.text))
            return {position, true};
        if (paragraphStart && !underLayout && !line.text.empty() &&
            SetsOutFields(lower, position)) {
            underLayout = HasLayoutAbove(lower, position);
            if (!underLayout)
                return {position, true};
        }
        paragraphStart = IsRule(line.text) || IsFramedLine(line.text);
        position = line.next;
    }
    return {};
}

bool IsPassedOnNotice(const CMimeHeader& fields)
{
    if (fields.size() == 0)
        return false;
    // A mail program writes its fields on a line each: the stored values need no unfolding.
    std::string_view first = TrimWhiteSpace(fields.begin()->value);
    std::string_view last = std::prev(fields.end())->value;
    return IsMailSystemMailbox(SoleMailbox(first)) || ReadsAsDeliveryNoticeSubject(last) ||
           IsFromMailSystem(fields) || HasDeliveryNoticeSubject(fields);
}

} // namespace ApplyDaemon
