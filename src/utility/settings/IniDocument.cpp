/*
 * Turns INI bytes into a list of lines and an index of lower-case section and key names that
 * points back into that list by line number. Values are looked up through the index; changes are
 * made to the lines, after which the index is built again from scratch, and the output is joined
 * from the lines. Line numbers and entry pointers therefore hold only until the next change.
 */
#include "utility/settings/IniDocument.h"
#include "utility/text/AsciiCase.h"

#include <algorithm>

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text)
{
    auto first = text.find_first_not_of(kBlanks);
    // Blanks alone give an empty view; without this test substr would throw for a start of npos.
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

std::string_view Unquote(std::string_view value)
{
    // Two characters are needed so that a lone quote, which is its own front and back, is kept.
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool NeedsQuotes(std::string_view value)
{
    if (value.empty())
        return false;
    bool blankAtEdge = kBlanks.find(value.front()) != std::string_view::npos ||
                       kBlanks.find(value.back()) != std::string_view::npos;
    // A shorter result from Unquote means that a read would strip the value's own quotes: 'a' is
    // stored as "'a'" and comes back whole, while "a without a closing quote stays bare.
    return blankAtEdge || Unquote(value).size() != value.size();
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool IsCommonValidName(std::string_view name)
{
    return !name.empty() && Trim(name) == name && !HasLineBreak(name) && name.front() != ';' &&
           name.front() != '[';
}

} // namespace

IniDocument::IniDocument(std::string_view bytes)
{
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        byteOrderMark_ = kByteOrderMark;
        bytes.remove_prefix(kByteOrderMark.size());
    }
    auto firstLineFeed = bytes.find('\n');
    // The first line feed alone decides the line end that Serialize writes between all lines. The
    // test for > 0 keeps the index in range when the file begins with a line feed.
    crlf_ = firstLineFeed != std::string_view::npos && firstLineFeed > 0 &&
            bytes[firstLineFeed - 1] == '\r';
    finalLineEnd_ = bytes.empty() || bytes.back() == '\n';
    while (!bytes.empty()) {
        auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines_.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    Index();
}

void IniDocument::Index()
{
    sections_.clear();
    // Stays valid while sections are added, since an unordered_map does not move its elements when
    // it grows. Null before the first header and after a repeated one, so key lines there are
    // skipped.
    SectionEntry* current = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view line = Trim(lines_[i]);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            auto close = line.find(']');
            std::string name =
                ToLowerAscii(Trim(line.substr(1, close == line.npos ? line.npos : close - 1)));
            // lastKeyLine begins at the header, so the first key added to an empty section lands
            // right below it.
            auto [entry, added] = sections_.try_emplace(name, SectionEntry{i, i, {}});
            // A repeated header's keys are not read, as on Windows; they stay in the file.
            current = added ? &entry->second : nullptr;
            continue;
        }
        auto equals = line.find('=');
        if (!current || equals == std::string_view::npos)
            continue;
        std::string key = ToLowerAscii(Trim(line.substr(0, equals)));
        std::string value(Unquote(Trim(line.substr(equals + 1))));
        current->keys.try_emplace(std::move(key), KeyEntry{i, std::move(value)});
        current->lastKeyLine = i;
    }
}

const IniDocument::SectionEntry* IniDocument::FindSection(std::string_view section) const
{
    auto found = sections_.find(ToLowerAscii(Trim(section)));
    return found == sections_.end() ? nullptr : &found->second;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const
{
    const SectionEntry* entry = FindSection(section);
    if (!entry)
        return std::nullopt;
    auto found = entry->keys.find(ToLowerAscii(Trim(key)));
    if (found == entry->keys.end())
        return std::nullopt;
    return found->second.value;
}

std::vector<std::string> IniDocument::SectionNames() const
{
    // The map has no file order, so the header line numbers are sorted to restore it.
    std::vector<std::size_t> headers;
    for (const auto& [name, entry] : sections_)
        headers.push_back(entry.headerLine);
    std::sort(headers.begin(), headers.end());
    std::vector<std::string> names;
    for (std::size_t line : headers) {
        std::string_view header = Trim(lines_[line]).substr(1);
        names.emplace_back(Trim(header.substr(0, header.find(']'))));
    }
    return names;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    std::string stored(value);
    if (NeedsQuotes(value))
        stored = "\"" + stored + "\"";

    const SectionEntry* entry = FindSection(section);
    if (!entry) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::string(key) + "=" + stored);
        finalLineEnd_ = true;
    } else if (auto found = entry->keys.find(ToLowerAscii(key)); found != entry->keys.end()) {
        std::string& line = lines_[found->second.line];
        std::string_view spelled = Trim(std::string_view(line).substr(0, line.find('=')));
        // The key keeps its spelling but loses the blanks around it: "  Port = 5" set to 7 becomes
        // "Port=7".
        line = std::string(spelled) + "=" + stored;
    } else {
        auto at = lines_.begin() + static_cast<std::ptrdiff_t>(entry->lastKeyLine + 1);
        lines_.insert(at, std::string(key) + "=" + stored);
        if (entry->lastKeyLine + 2 == lines_.size())
            finalLineEnd_ = true;
    }
    Index();
}

std::string IniDocument::Serialize() const
{
    std::string_view lineEnd = crlf_ ? "\r\n" : "\n";
    std::string bytes = byteOrderMark_;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        bytes += lines_[i];
        if (i + 1 < lines_.size() || finalLineEnd_)
            bytes += lineEnd;
    }
    return bytes;
}

bool IniDocument::IsValidSectionName(std::string_view name)
{
    // A "]" would end the header early: "[a]b]" is indexed as section "a".
    return IsCommonValidName(name) && name.find(']') == std::string_view::npos;
}

bool IniDocument::IsValidKeyName(std::string_view name)
{
    return IsCommonValidName(name) && name.find('=') == std::string_view::npos;
}
