/*
 * Finds, reads and writes the parameters of a header value. SplitParameters scans the value once
 * and records each parameter with its offsets and its unquoted text; the lookups and
 * WriteParameter all work on that list. Reading tries the RFC 2231 sections of a name first and
 * falls back to the plain parameter. Writing edits a copy of the value by the recorded offsets.
 * The two encoders produce text that the reader here takes apart again, except for the control
 * characters they drop.
 */
#include "mime/HeaderParameters.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/Charsets.h"
#include "utility/text/HexDigit.h"
#include "utility/text/TextScanning.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace {

// One "name=value" of a header value as written.
struct RawParameter {
    std::string_view name;  // trimmed, as written ("filename*0*" for an RFC 2231 section)
    // Starting at the ";" lets WriteParameter erase a parameter together with its separator.
    std::size_t start = 0;  // the ";" before it (0 for a value that begins with the parameter)
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0; // the value as written, quotes included
    std::string value;        // unquoted
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A name as parameters have them: no white space, quotes, "/" or "=" in it.
bool IsParameterName(std::string_view name)
{
    return !name.empty() && name.find_first_of(" \t\r\n\"/=;") == std::string_view::npos;
}

// The value at `position` (after "=" and white space); `end` receives where it stops. Some mailers
// put plain values in single quotes; an extended value ("name*=") begins with its charset and
// language between single quotes instead (utf-8'en'..., or ''... when both are left out), so its
// quotes are text.
std::string ReadValue(std::string_view text, std::size_t position, std::size_t& end, bool extended)
{
    // Only an escaped backslash or double quote loses its backslash: "C:\temp" stays as it is,
    // while "a\"b" becomes a"b. The stop offset lies after the closing quote, so replacing the
    // range replaces the quotes too.
    if (position < text.size() && text[position] == '"') {
        std::string value;
        std::size_t index = position + 1;
        for (; index < text.size() && text[index] != '"'; ++index) {
            if (text[index] == '\\' && index + 1 < text.size() &&
                (text[index + 1] == '\\' || text[index + 1] == '"'))
                ++index;
            value += text[index];
        }
        end = std::min(index + 1, text.size()); // never closed: to the end
        return value;
    }
    if (!extended && position < text.size() && text[position] == '\'') {
        std::size_t close = text.find('\'', position + 1);
        std::size_t semicolon = text.find(';', position + 1);
        // The closing apostrophe must come before the next ";". In 'a;b' it does not, so the
        // apostrophe is taken as text and the token 'a is read. When no ";" follows, npos is
        // larger than any offset and the test still holds.
        if (close != std::string_view::npos && close < semicolon) {
            end = close + 1;
            return std::string(text.substr(position + 1, close - position - 1));
        }
    }
    end = position;
    while (end < text.size() && text[end] != ';' && !IsSpace(text[end]))
        ++end;
    return std::string(text.substr(position, end - position));
}

// The parameters of a header value, in order.
std::vector<RawParameter> SplitParameters(std::string_view text)
{
    std::vector<RawParameter> parameters;
    std::size_t position = 0;
    bool first = true;
    while (position < text.size()) {
        // After the first round, position stands on a ";", which is stepped over here. In
        // "text/plain; charset=utf-8" the first round meets the ";" at 10 before any "=" and
        // stores nothing; the second finds the "=" at 19 and stores start 10, valueStart 20 and
        // valueEnd 25.
        std::size_t contentStart = first ? position : position + 1;
        std::size_t equals = text.find_first_of("=;", contentStart);
        std::string_view name =
            equals == std::string_view::npos
                ? std::string_view()
                : TrimWhiteSpace(text.substr(contentStart, equals - contentStart));
        std::size_t next = text.find(';', contentStart);
        if (equals != std::string_view::npos && text[equals] == '=' && IsParameterName(name)) {
            RawParameter parameter;
            parameter.name = name;
            parameter.start = position;
            std::size_t valueStart = equals + 1;
            while (valueStart < text.size() && IsSpace(text[valueStart]))
                ++valueStart;
            parameter.valueStart = valueStart;
            parameter.value = ReadValue(text, valueStart, parameter.valueEnd, name.ends_with('*'));
            // The search restarts behind the value, so a ";" inside quotes does not separate
            // parameters. Text between an unquoted token and the next ";" is skipped: name=a b
            // yields "a".
            next = text.find(';', parameter.valueEnd);
            parameters.push_back(std::move(parameter));
        }
        if (next == std::string_view::npos)
            break;
        position = next;
        first = false;
    }
    return parameters;
}

// The RFC 2231 section of `name` that a parameter is: nullopt when it is none, else its number
// and whether its value is extended (percent-encoded).
struct Section {
    int number = 0;
    bool extended = false;
};
// For the name "filename", "filename*" is extended section 0, "filename*0*" is the same number,
// and "filename*1" is plain-text section 1. The bare "filename" is no section.
std::optional<Section> SectionOf(std::string_view parameterName, std::string_view name)
{
    if (parameterName.size() <= name.size() || parameterName[name.size()] != '*' ||
        !EqualsNoCaseAscii(parameterName.substr(0, name.size()), name))
        return std::nullopt;
    std::string_view rest = parameterName.substr(name.size() + 1);
    Section section;
    section.extended = rest.empty() || rest.back() == '*';
    if (!rest.empty() && rest.back() == '*')
        rest.remove_suffix(1);
    if (rest.empty())
        return section.extended ? std::optional<Section>(section) : std::nullopt;
    // At most three digits are accepted, so the number is at most 999 and std::stoi cannot
    // overflow.
    if (rest.size() > 3 || !std::all_of(rest.begin(), rest.end(), IsDigitChar))
        return std::nullopt;
    section.number = std::stoi(std::string(rest));
    return section;
}

std::string PercentDecode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Both hex digits must be present, otherwise the "%" is kept as text: "100%" stays
        // unchanged, and "%41" becomes 4 * 16 + 1 = 65, the letter A.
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

// "charset'language'bytes" of the first extended section: the charset, and the rest decoded.
std::string DecodeExtendedStart(std::string_view text, std::string& charset)
{
    std::size_t first = text.find('\'');
    std::size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
    // Without two apostrophes there is no charset prefix: the whole text is decoded and charset
    // keeps its value. With "utf-8'en'%41" the charset is utf-8, the language is skipped and "A"
    // is returned.
    if (second == std::string_view::npos)
        return PercentDecode(text);
    charset = text.substr(0, first);
    return PercentDecode(text.substr(second + 1));
}

bool IsAttributeChar(unsigned char c)
{
    // "%", "*" and the apostrophe are missing from the list because they have a meaning of their
    // own in extended values, so they must be percent-encoded.
    return std::isalnum(c) ||
           std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsControlChar(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The RFC 2231 value of `name` among the parameters, converted from its charset; nullopt when
// there is none.
std::optional<std::string> ExtendedValue(const std::vector<RawParameter>& parameters,
                                         std::string_view name)
{
    std::map<int, std::pair<bool, std::string>> sections; // number -> (extended, text)
    for (const RawParameter& parameter : parameters) {
        if (auto section = SectionOf(parameter.name, name))
            sections.try_emplace(section->number, section->extended, parameter.value);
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
    // Conversion waits until all sections are joined, because a multi-byte character may be split
    // between two of them.
    return charset.empty() ? UndeclaredTextToUtf8(bytes) : CharsetToUtf8(bytes, charset);
}

// The first match wins. The pointer leads into the vector, so the caller must keep the vector
// alive and unchanged while using it.
const RawParameter* FindPlain(const std::vector<RawParameter>& parameters, std::string_view name)
{
    for (const RawParameter& parameter : parameters) {
        if (EqualsNoCaseAscii(parameter.name, name))
            return &parameter;
    }
    return nullptr;
}

} // namespace

std::optional<ParameterMatch> FindParameter(std::string_view value, std::string_view name)
{
    std::vector<RawParameter> parameters = SplitParameters(value);
    const RawParameter* found = FindPlain(parameters, name);
    if (!found)
        return std::nullopt;
    return ParameterMatch{found->valueStart, found->valueEnd};
}

std::string GetHeaderParameter(std::string_view value, std::string_view name)
{
    // An empty name would otherwise match a parameter written as "*".
    if (name.empty())
        return {};
    std::vector<RawParameter> parameters = SplitParameters(value);
    if (std::optional<std::string> extended = ExtendedValue(parameters, name))
        return *extended;
    const RawParameter* plain = FindPlain(parameters, name);
    return plain ? plain->value : std::string();
}

std::string WriteParameter(std::string_view value, std::string_view name, std::string_view text)
{
    std::vector<RawParameter> parameters = SplitParameters(value);
    // The edits go to this copy; the parameter names are views that must not depend on text being
    // changed.
    std::string result(value);
    const RawParameter* plain = FindPlain(parameters, name);
    // From the back, so the earlier offsets stay right: the plain value replaced, the RFC 2231
    // sections of the name taken out.
    for (auto parameter = parameters.rbegin(); parameter != parameters.rend(); ++parameter) {
        if (&*parameter == plain)
            result.replace(plain->valueStart, plain->valueEnd - plain->valueStart, text);
        else if (SectionOf(parameter->name, name))
            result.erase(parameter->start, parameter->valueEnd - parameter->start);
    }
    // With no plain value to replace, the assignment is added at the end. Setting filename to "b"
    // in "attachment; filename*=utf-8''a" first erases the section, leaving "attachment", and then
    // appends the new parameter after a fold.
    if (plain)
        return result;
    std::string assignment = std::string(name) + "=" + std::string(text);
    if (TrimWhiteSpace(result).empty())
        return assignment;
    return result + "\n\t;" + assignment;
}

std::string QuoteParameterValue(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        // Line breaks are control characters too, so the text cannot start a new header line.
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
    // One empty section exists from the start, so back() is valid and an empty text still gives
    // "name*=utf-8''".
    std::vector<std::string> sections(1);
    for (char character : text) {
        auto c = static_cast<unsigned char>(character);
        if (IsControlChar(c))
            continue;
        std::string piece(1, character);
        // The test for 0x80 is needed because std::isalnum may accept such bytes in some locales.
        // Byte 0xC3 becomes "%C3".
        if (!IsAttributeChar(c) || c >= 0x80)
            piece = {'%', kHex[c >> 4], kHex[c & 0x0F]};
        // The limit covers the encoded text alone, not the name or the charset prefix. A section
        // holds 60 unencoded characters or 20 escapes; a piece that does not fit moves whole to
        // the next section.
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
