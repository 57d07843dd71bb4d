#include "mime/HeaderParameters.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/Charsets.h"
#include "utility/text/HexDigit.h"
#include "utility/text/TextScanning.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <vector>

namespace {

bool EqualsNoCaseAt(std::string_view text, std::size_t position, std::string_view word)
{
    if (position > text.size() || text.size() - position < word.size())
        return false;
    for (std::size_t index = 0; index < word.size(); ++index) {
        if (ToLowerAscii(text[position + index]) != ToLowerAscii(word[index]))
            return false;
    }
    return true;
}

std::size_t FindNoCaseAscii(std::string_view text, std::string_view word, std::size_t start)
{
    for (std::size_t position = start; position + word.size() <= text.size(); ++position) {
        if (EqualsNoCaseAt(text, position, word))
            return position;
    }
    return std::string_view::npos;
}

bool IsLineSeparator(char c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "name=" after white space from `position`; the position after the "=".
std::optional<std::size_t> NameAssignmentAt(std::string_view value, std::size_t position,
                                            std::string_view name)
{
    while (position < value.size() && IsSpace(value[position]))
        ++position;
    if (!EqualsNoCaseAt(value, position, name) || position + name.size() >= value.size() ||
        value[position + name.size()] != '=')
        return std::nullopt;
    return position + name.size() + 1;
}

std::size_t ParameterValueEnd(std::string_view value, std::size_t start)
{
    std::size_t end = start;
    while (end < value.size() && value[end] != ';' && !IsLineSeparator(value[end]))
        ++end;
    return end;
}

void UnescapeQuotedPairs(std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 1 < text.size() &&
            (text[index + 1] == '\\' || text[index + 1] == '"'))
            ++index;
        result += text[index];
    }
    text = std::move(result);
}

// The value that starts at `position` (after "=" and blanks) in GetHeaderParameter's rules.
std::string ReadLooseValue(std::string_view value, std::size_t position)
{
    if (position < value.size() && (value[position] == '"' || value[position] == '\'')) {
        std::ptrdiff_t end = 0;
        std::string token;
        if (ReadQuotedString(value, static_cast<std::ptrdiff_t>(position), &end, &token)) {
            UnescapeQuotedPairs(token);
            return token;
        }
        return std::string(TrimWhiteSpace(value.substr(position + 1))); // never closed
    }
    std::size_t end = value.find(';', position);
    std::string_view raw =
        value.substr(position, end == std::string_view::npos ? value.npos : end - position);
    return std::string(TrimWhiteSpaceEnd(raw));
}

std::string PercentDecode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size() && HexDigitValue(text[index + 1]) >= 0 &&
            HexDigitValue(text[index + 2]) >= 0) {
            bytes += static_cast<char>(HexDigitValue(text[index + 1]) * 16 +
                                       HexDigitValue(text[index + 2]));
            index += 2;
        } else {
            bytes += text[index];
        }
    }
    return bytes;
}

// One "attribute=value" of a parameter list, the value unquoted.
struct RawParameter {
    std::string attribute; // lower case
    std::string value;
};

// The parameters of a value, split at ";" outside quotes.
std::vector<RawParameter> SplitParameters(std::string_view value)
{
    std::vector<RawParameter> parameters;
    std::size_t position = value.find(';');
    while (position != std::string_view::npos && position < value.size()) {
        std::size_t start = position + 1;
        std::size_t equals = value.find_first_of("=;", start);
        if (equals == std::string_view::npos || value[equals] == ';') {
            position = equals;
            continue;
        }
        RawParameter parameter;
        std::string_view attribute = TrimWhiteSpace(value.substr(start, equals - start));
        std::transform(attribute.begin(), attribute.end(), std::back_inserter(parameter.attribute),
                       [](char c) { return ToLowerAscii(c); });
        std::size_t valueStart = equals + 1;
        while (valueStart < value.size() && IsSpace(value[valueStart]))
            ++valueStart;
        std::ptrdiff_t end = 0;
        if (valueStart < value.size() && value[valueStart] == '"' &&
            ReadQuotedString(value, static_cast<std::ptrdiff_t>(valueStart), &end,
                             &parameter.value)) {
            UnescapeQuotedPairs(parameter.value);
            position = value.find(';', static_cast<std::size_t>(end));
        } else {
            position = value.find(';', valueStart);
            std::size_t stop = position == std::string_view::npos ? value.size() : position;
            parameter.value = TrimWhiteSpace(value.substr(valueStart, stop - valueStart));
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// "charset'language'bytes" of the first extended section: the charset, and the rest decoded.
std::string DecodeExtendedStart(std::string_view text, std::string& charset)
{
    std::size_t first = text.find('\'');
    std::size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
    if (second == std::string_view::npos)
        return PercentDecode(text);
    charset = text.substr(0, first);
    return PercentDecode(text.substr(second + 1));
}

// The RFC 2231 value of `name` ("name*=", or the sections "name*0", "name*1*", ...), converted
// from its charset; nullopt when the value holds none.
std::optional<std::string> ReadExtendedParameter(std::string_view value, std::string_view name)
{
    std::string prefix;
    std::transform(name.begin(), name.end(), std::back_inserter(prefix),
                   [](char c) { return ToLowerAscii(c); });
    prefix += '*';
    std::map<int, std::pair<bool, std::string>> sections; // number -> (extended, text)
    for (RawParameter& parameter : SplitParameters(value)) {
        if (parameter.attribute.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string_view rest = std::string_view(parameter.attribute).substr(prefix.size());
        bool extended = !rest.empty() && rest.back() == '*';
        if (extended)
            rest.remove_suffix(1);
        if (rest.empty()) {
            sections.try_emplace(0, true, std::move(parameter.value));
            continue;
        }
        if (rest.size() > 3 || !std::all_of(rest.begin(), rest.end(), IsDigitChar))
            continue;
        sections.try_emplace(std::stoi(std::string(rest)), extended, std::move(parameter.value));
    }
    if (sections.empty())
        return std::nullopt;
    std::string charset;
    std::string bytes;
    for (const auto& [number, section] : sections) {
        const auto& [extended, text] = section;
        if (!extended)
            bytes += text;
        else if (number == 0)
            bytes += DecodeExtendedStart(text, charset);
        else
            bytes += PercentDecode(text);
    }
    return charset.empty() ? UndeclaredTextToUtf8(bytes) : CharsetToUtf8(bytes, charset);
}

bool IsAttributeChar(unsigned char c)
{
    return std::isalnum(c) ||
           std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsControlChar(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

} // namespace

std::optional<ParameterMatch> FindParameter(std::string_view value, std::string_view name)
{
    for (std::size_t position = 0; position <= value.size(); ++position) {
        std::optional<std::size_t> start;
        if (position < value.size() && value[position] == ';')
            start = NameAssignmentAt(value, position + 1, name);
        if (!start && (position == 0 || IsLineSeparator(value[position - 1])))
            start = NameAssignmentAt(value, position, name);
        if (start)
            return ParameterMatch{*start, ParameterValueEnd(value, *start)};
    }
    return std::nullopt;
}

std::string ReadParameter(std::string_view value, std::string_view name)
{
    std::optional<ParameterMatch> match = FindParameter(value, name);
    if (!match)
        return {};
    return std::string(value.substr(match->valueStart, match->valueEnd - match->valueStart));
}

std::string WriteParameter(std::string_view value, std::string_view name,
                           std::string_view parameterValue)
{
    std::optional<ParameterMatch> match = FindParameter(value, name);
    if (match) {
        std::string result(value.substr(0, match->valueStart));
        result += parameterValue;
        result += value.substr(match->valueEnd);
        return result;
    }
    std::string assignment = std::string(name) + "=" + std::string(parameterValue);
    if (value.empty())
        return assignment;
    return std::string(value) + "\n\t;" + assignment;
}

std::string GetHeaderParameter(std::string_view value, std::string_view name)
{
    if (name.empty())
        return {};
    std::string result;
    bool found = false;
    for (std::size_t hit = FindNoCaseAscii(value, name, 0); hit != std::string_view::npos;) {
        std::size_t after = hit + name.size();
        while (after < value.size() && IsBlankChar(value[after]))
            ++after;
        if (after < value.size() && value[after] == '=') {
            ++after;
            while (after < value.size() && IsBlankChar(value[after]))
                ++after;
            result = ReadLooseValue(value, after);
            found = true;
            break;
        }
        hit = FindNoCaseAscii(value, name, after);
    }
    if (!found) {
        std::optional<std::string> extended = ReadExtendedParameter(value, name);
        if (!extended)
            return {};
        result = std::move(*extended);
    }
    for (std::size_t fold = result.find("\n\t"); fold != std::string::npos;
         fold = result.find("\n\t", fold + 1))
        result.replace(fold, 2, " ");
    return result;
}

std::string QuoteParameterValue(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (IsControlChar(static_cast<unsigned char>(c)))
            continue;
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string EncodeExtendedParameter(std::string_view name, std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::size_t kSectionLength = 60;
    std::vector<std::string> sections(1);
    for (char character : text) {
        auto c = static_cast<unsigned char>(character);
        if (IsControlChar(c))
            continue;
        std::string piece(1, character);
        if (!IsAttributeChar(c) || c >= 0x80)
            piece = {'%', kHex[c >> 4], kHex[c & 0x0F]};
        if (sections.back().size() + piece.size() > kSectionLength)
            sections.emplace_back();
        sections.back() += piece;
    }
    if (sections.size() == 1)
        return std::string(name) + "*=utf-8''" + sections.front();
    std::string encoded;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        if (index > 0)
            encoded += ";\n ";
        encoded += std::string(name) + "*" + std::to_string(index) + "*=";
        if (index == 0)
            encoded += "utf-8''";
        encoded += sections[index];
    }
    return encoded;
}
