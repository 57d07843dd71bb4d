#include "mime/HeaderField.h"
#include "mime/WhiteSpace.h"

#include "mime/EncodedWords.h"
#include "mime/HeaderFolding.h"
#include "utility/text/Charsets.h"
#include "utility/address/EmailAddress.h"
#include "utility/address/EmailAddressList.h"
#include "utility/runtime/LastError.h"
#include "utility/text/TextScanning.h"
#include "utility/text/Utf8.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::array<std::string_view, 5> kAddressFieldNames{"From", "To", "Reply-To", "CC", "BCC"};

bool IsSubjectFieldName(std::string_view name)
{
    return HeaderNamesEqual(name, "Subject") || HeaderNamesEqual(name, "X-Zqk-Subject-Override");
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

std::string EncodeSubject(std::string_view text)
{
    return SplitLongEncodedWords(QEncodeHeaderText(UnfoldHeaderValue(text)));
}

// The entry of one address with its display name encoded as needed.
std::string EncodedAddressEntry(const EmailAddress& address)
{
    EmailAddressList encoded;
    EncodeAddressDisplayName(address, encoded);
    const EmailAddress& entry = encoded[0];
    return FormatEmailAddress(entry.GetAddress(false),
                              SplitLongEncodedWords(entry.GetDisplayName()));
}

// The addresses of an address-field text, and whether the whole text was read.
struct ReadAddresses {
    std::vector<EmailAddress> entries;
    bool complete = true;
};

ReadAddresses ReadAddressList(std::string_view text)
{
    ReadAddresses read;
    auto size = static_cast<std::ptrdiff_t>(text.size());
    std::ptrdiff_t position = 0;
    SkipBlanks(text, position, &position);
    std::string address;
    std::string displayName;
    while (position < size) {
        std::ptrdiff_t start = position;
        if (!ParseEmailAddress(text, start, &position, &address, &displayName))
            break;
        if (displayName.empty())
            read.entries.emplace_back(std::string_view(address));
        else
            read.entries.emplace_back(displayName, address);
        SkipBlanks(text, position, &position);
        if (position >= size)
            return read;
        char c = text[static_cast<std::size_t>(position)];
        if (c != ',' && c != ';')
            break;
        ++position;
        SkipBlanks(text, position, &position);
    }
    read.complete = position >= size;
    return read;
}

std::string JoinEncodedAddresses(const std::vector<EmailAddress>& entries, std::size_t column)
{
    AddressListJoiner joiner(column);
    for (const EmailAddress& address : entries)
        joiner.Add(EncodedAddressEntry(address));
    return FoldLongLines(joiner.Text(), column);
}

std::string EncodeAddressField(std::string_view text, std::size_t column)
{
    ReadAddresses read = ReadAddressList(UnfoldHeaderValue(text));
    if (read.entries.empty())
        return FoldLongLines(text, column); // nothing readable: kept as given, never emptied
    return JoinEncodedAddresses(read.entries, column);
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
                       [name](std::string_view known) { return HeaderNamesEqual(name, known); });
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
    return std::string(TrimSpace(result));
}

std::string EncodeFieldValue(std::string_view name, std::string_view value)
{
    std::string safe = RemoveHeaderLineBreaks(value);
    std::size_t column = name.size() + 2;
    if (IsAddressFieldName(name))
        return EncodeAddressField(safe, column);
    if (IsSubjectFieldName(name) && NeedsHeaderEncoding(safe))
        return EncodeSubject(safe);
    return FoldLongLines(safe, column);
}

std::string EncodeParsedFieldValue(std::string_view name, std::string_view value)
{
    std::string text = IsValidUtf8(value) ? std::string(value) : UndeclaredTextToUtf8(value);
    if (!IsEncodedFieldName(name) || !HasRawBytes(text) || !NeedsHeaderEncoding(text))
        return text;
    if (IsSubjectFieldName(name))
        return EncodeSubject(text);
    ReadAddresses read = ReadAddressList(UnfoldHeaderValue(text));
    if (!read.complete || read.entries.empty())
        return text;
    return JoinEncodedAddresses(read.entries, name.size() + 2);
}

void SetFieldValue(HeaderField& field, std::string_view value)
{
    field.value = EncodeFieldValue(field.name, value);
}

void AppendFieldValue(HeaderField& field, std::string_view text)
{
    std::string old = std::move(field.value);
    SetFieldValue(field, text);
    field.value.insert(0, old);
}

HeaderField MakeHeaderField(std::string_view name, std::string_view value)
{
    HeaderField field{std::string(name), {}};
    SetFieldValue(field, value);
    return field;
}

std::string DecodeFieldValue(const HeaderField& field)
{
    const std::string& value = field.value;
    if (value.find('\n') == std::string::npos && value.find("=?") == std::string::npos)
        return value;
    return DecodeHeaderText(UnfoldHeaderValue(value));
}

bool SplitHeaderLine(std::string_view line, std::string* name, std::string* value)
{
    std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) {
        ClearLastErrorMessage();
        return false;
    }
    if (name)
        name->assign(TrimSpace(line.substr(0, colon)));
    if (value)
        value->assign(TrimSpace(line.substr(colon + 1)));
    return true;
}
