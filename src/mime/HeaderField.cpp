#include "mime/HeaderField.h"

#include "mime/EncodedWords.h"
#include "mime/HeaderFolding.h"
#include "utility/text/Charsets.h"
#include "utility/address/AsciiDomain.h"
#include "utility/address/EmailAddress.h"
#include "utility/address/EmailAddressList.h"
#include "utility/address/SenderMailbox.h"
#include "utility/runtime/LastError.h"
#include "utility/address/AddressGrammar.h"
#include "utility/text/Utf8.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace {

constexpr std::array<std::string_view, 5> kAddressFieldNames{"From", "To", "Reply-To", "CC", "BCC"};

// The fields that name one mailbox: an unquoted comma in their display name splits no sender.
bool IsSenderFieldName(std::string_view name)
{
    return EqualsNoCaseAscii(name, "From") || EqualsNoCaseAscii(name, "Sender") ||
           EqualsNoCaseAscii(name, "Reply-To");
}

bool IsSubjectFieldName(std::string_view name)
{
    return EqualsNoCaseAscii(name, "Subject") || EqualsNoCaseAscii(name, "X-Zqk-Subject-Override");
}

// Fields of free text (RFC 5322 unstructured), where a word too long for a line may be written as
// encoded words; in others (identifiers, dates, Content-* parameters) it is cut by folds.
bool MayHoldEncodedWords(std::string_view name)
{
    return IsSubjectFieldName(name) || EqualsNoCaseAscii(name, "Comments") ||
           (name.size() > 2 && EqualsNoCaseAscii(name.substr(0, 2), "X-"));
}

// True when only blanks and TABs stand from `position` to the next LF or the end.
bool RestOfLineIsBlank(std::string_view text, std::size_t position)
{
    for (; position < text.size() && text[position] != '\n'; ++position) {
        if (text[position] != ' ' && text[position] != '\t')
            return false;
    }
    return true;
}

// Bytes that header text may not carry raw: 8-bit bytes and controls other than TAB and line ends.
bool HasRawBytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char character) {
        auto c = static_cast<unsigned char>(character);
        return c >= 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r');
    });
}

std::string EncodeSubject(std::string_view text, std::size_t column)
{
    return SplitLongEncodedWords(QEncodeHeaderText(UnfoldHeaderValue(text)), column);
}

// Where a display name is taken to begin when its words are split: after the longest address
// field's name ("Reply-To: ") and a quote. An entry that begins further right is moved to a line
// of its own by the joiner.
constexpr std::size_t kPhraseColumn = 11;

// A display name or group name for a header: one Q word when it needs encoding, and also when
// it holds a word too long for a line, so it can be folded; split into words that fit a line.
std::string EncodedPhrase(const std::string& name)
{
    bool encode = NeedsHeaderEncoding(name) ||
                  (HasWordLongerThan(name, kFoldLineLength) && name.find("=?") == std::string::npos);
    return SplitLongEncodedWords(encode ? QEncodePhrase(name) : name, kPhraseColumn);
}

// The entry of one address with its display name encoded as needed and its domain in ASCII form
// (AsciiDomain.h): mail without SMTPUTF8 carries no raw UTF-8 in its header (RFC 5322). An
// address with no ASCII form is kept as it is; its envelope is refused before it is sent.
std::string EncodedAddressEntry(const EmailAddress& address)
{
    const std::string written = address.GetAddress(false);
    return FormatEmailAddress(ToAsciiAddress(written).value_or(written),
                              EncodedPhrase(address.GetDisplayName()));
}

bool IsEmptyEntry(const EmailAddress& address)
{
    return address.GetAddress(false).empty() && address.GetDisplayName().empty();
}

// The list as a field value: names encoded as needed, empty entries left out, groups kept, lines
// folded between entries.
std::string JoinEncodedAddresses(const EmailAddressList& list, std::size_t column)
{
    AddressListJoiner joiner(column);
    list.Visit(
        [&](const EmailAddress& address) {
            if (!IsEmptyEntry(address))
                joiner.Add(EncodedAddressEntry(address));
        },
        [&](const std::string& name, std::span<const EmailAddress> members) {
            std::vector<std::string> texts;
            for (const EmailAddress& member : members) {
                if (!IsEmptyEntry(member))
                    texts.push_back(EncodedAddressEntry(member));
            }
            joiner.AddGroup(QuoteDisplayName(EncodedPhrase(name)), texts);
        });
    return FoldLongLines(joiner.Text(), column);
}

bool HasAddresses(const EmailAddressList& list)
{
    return !list.empty() || !list.Groups().empty();
}

std::string EncodeAddressField(std::string_view text, std::size_t column)
{
    EmailAddressList list(UnfoldHeaderValue(text));
    if (!HasAddresses(list))
        return FoldLongLines(text, column); // nothing readable: kept as given, never emptied
    return JoinEncodedAddresses(list, column);
}

// The read form of an address: the display name decoded.
EmailAddress DecodedAddress(const EmailAddress& address)
{
    return EmailAddress(DecodeHeaderText(address.GetDisplayName(), Utf8Words::repair),
                        address.GetAddress(false));
}

// The read form of an address list: entries as FormatEmailAddress writes them, joined by ", ",
// empty entries left out, groups kept.
std::string FormatAddressList(const EmailAddressList& list)
{
    std::string text;
    auto append = [&text](const std::string& item) {
        if (!text.empty())
            text += ", ";
        text += item;
    };
    list.Visit(
        [&](const EmailAddress& address) {
            if (!IsEmptyEntry(address))
                append(address.Format());
        },
        [&](const std::string& name, std::span<const EmailAddress> members) {
            std::string group = QuoteDisplayName(name) + ":";
            for (const EmailAddress& member : members) {
                if (!IsEmptyEntry(member))
                    group += (group.back() == ':' ? " " : ", ") + member.Format();
            }
            append(group + ";");
        });
    return text;
}

} // namespace

bool IsValidFieldName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](char c) { return c > ' ' && c < 0x7F && c != ':'; });
}

bool IsAddressFieldName(std::string_view name)
{
    return std::any_of(kAddressFieldNames.begin(), kAddressFieldNames.end(),
                       [name](std::string_view known) { return EqualsNoCaseAscii(name, known); });
}

bool IsEncodedFieldName(std::string_view name)
{
    return IsAddressFieldName(name) || IsSubjectFieldName(name);
}

std::string RemoveHeaderLineBreaks(std::string_view value)
{
    std::string result;
    result.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        char c = value[index];
        if (c == '\r' && index + 1 < value.size() && value[index + 1] == '\n')
            continue; // the LF decides
        if (c == '\n') {
            bool fold = index + 1 < value.size() &&
                        (value[index + 1] == ' ' || value[index + 1] == '\t') &&
                        !RestOfLineIsBlank(value, index + 1);
            result += fold ? '\n' : ' ';
            continue;
        }
        result += c == '\r' ? ' ' : c;
    }
    return std::string(TrimWhiteSpace(result));
}

std::string EncodeFieldValue(std::string_view name, std::string_view value)
{
    std::string safe = RemoveHeaderLineBreaks(value);
    std::size_t column = name.size() + 2;
    if (IsAddressFieldName(name))
        return LimitLineLength(EncodeAddressField(safe, column), column, false);
    if (IsSubjectFieldName(name) && NeedsHeaderEncoding(safe))
        return EncodeSubject(safe, column);
    return LimitLineLength(FoldLongLines(safe, column), column, MayHoldEncodedWords(name));
}

std::string EncodeParsedFieldValue(std::string_view name, std::string_view value)
{
    std::string text = IsValidUtf8(value) ? std::string(value) : UndeclaredTextToUtf8(value);
    if (!IsEncodedFieldName(name) || !HasRawBytes(text) || !NeedsHeaderEncoding(text))
        return text;
    if (IsSubjectFieldName(name))
        return EncodeSubject(text, name.size() + 2);
    EmailAddressList list(UnfoldHeaderValue(text), kMaxFieldAddresses);
    if (!HasAddresses(list) || !list.IsComplete())
        return text;
    return JoinEncodedAddresses(list, name.size() + 2);
}

void SetFieldValue(HeaderField& field, std::string_view value)
{
    field.value = EncodeFieldValue(field.name, value);
}

void AppendFieldValue(HeaderField& field, std::string_view text)
{
    // The white space the text begins with joins it to the old value: a fold (LF and a blank or
    // TAB) stays a fold, any other line break becomes a blank.
    std::size_t textStart = 0;
    while (textStart < text.size() && IsWhiteSpaceChar(text[textStart]))
        ++textStart;
    std::string_view lead = text.substr(0, textStart);
    std::size_t lastBreak = lead.find_last_of("\r\n");
    std::string joint;
    if (lastBreak != std::string_view::npos && lastBreak + 1 < lead.size())
        joint = "\n" + std::string(lead.substr(lastBreak + 1));
    else if (!lead.empty())
        joint = " ";
    std::string old = std::move(field.value);
    SetFieldValue(field, text.substr(textStart));
    field.value.insert(0, old + joint);
}

HeaderField MakeHeaderField(std::string_view name, std::string_view value)
{
    HeaderField field{std::string(name), {}};
    SetFieldValue(field, value);
    return field;
}

EmailAddressList ReadFieldAddresses(const HeaderField& field)
{
    EmailAddressList stored(UnfoldHeaderValue(field.value), kMaxFieldAddresses);
    EmailAddressList decoded;
    if (!stored.IsComplete())
        decoded.MarkIncomplete();
    stored.Visit([&](const EmailAddress& address) { decoded.Add(DecodedAddress(address)); },
                 [&](const std::string& name, std::span<const EmailAddress> members) {
                     decoded.BeginGroup(DecodeHeaderText(name, Utf8Words::repair));
                     for (const EmailAddress& member : members)
                         decoded.Add(DecodedAddress(member));
                     decoded.EndGroup();
                 });
    return IsSenderFieldName(field.name) ? JoinSenderNameParts(decoded) : decoded;
}

std::string DecodeFieldValue(const HeaderField& field)
{
    const std::string& value = field.value;
    if (IsAddressFieldName(field.name)) {
        EmailAddressList addresses = ReadFieldAddresses(field);
        if (HasAddresses(addresses) && addresses.IsComplete())
            return FormatAddressList(addresses);
    }
    if (value.find('\n') == std::string::npos && value.find("=?") == std::string::npos)
        return value;
    return DecodeHeaderText(UnfoldHeaderValue(value), Utf8Words::repair);
}

bool SplitHeaderLine(std::string_view line, std::string* name, std::string* value)
{
    std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) {
        ClearLastErrorMessage();
        return false;
    }
    if (name)
        name->assign(TrimWhiteSpace(line.substr(0, colon)));
    if (value)
        value->assign(TrimWhiteSpace(line.substr(colon + 1)));
    return true;
}
