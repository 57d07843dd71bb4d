#include "utility/html/HtmlText.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace {

bool IsReadablePosition(std::string_view text, std::ptrdiff_t position)
{
    return position >= 0 && static_cast<std::size_t>(position) < text.size();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (text.find(from) == std::string::npos)
        return;
    std::string result;
    result.reserve(text.size());
    std::size_t done = 0;
    for (std::size_t found = text.find(from); found != std::string::npos;
         found = text.find(from, done)) {
        result.append(text, done, found - done);
        result += to;
        done = found + from.size();
    }
    result.append(text, done);
    text = std::move(result);
}

// The named references DecodeNamedEntities knows, in byte order of their names, with the
// Latin-1 character each stands for (as UTF-8).
struct NamedEntity {
    std::string_view name;
    std::string_view character;
};
constexpr std::array<NamedEntity, 19> kNamedEntities{{
    {"amp", "&"},         {"brvbar", "\u00A6"}, {"cent", "\u00A2"},  {"copy", "\u00A9"},
    {"curren", "\u00A4"}, {"gt", ">"},          {"iexcl", "\u00A1"}, {"laquo", "\u00AB"},
    {"lt", "<"},          {"nbsp", " "},        {"not", "\u00AC"},   {"ordf", "\u00AA"},
    {"pound", "\u00A3"},  {"quot", "\""},       {"reg", "\u00AE"},   {"sect", "\u00A7"},
    {"shy", "\u00AD"},    {"uml", "\u00A8"},    {"yen", "\u00A5"},
}};

// The references ReadHtmlEntity replaces while scanning (the collected text, lower-cased).
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kScannedEntities{{
    {"&nbsp;", " "},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&shy;", "-"},
    {"&copy;", "(C)"},
    {"&reg;", "(R)"},
}};

// One pass of HtmlToText over the input, with the state the scan carries from step to step.
class HtmlTextScanner {
public:
    explicit HtmlTextScanner(std::string_view html) : html_(html) { result_.reserve(html.size()); }

    std::string Run()
    {
        while (position_ < static_cast<std::ptrdiff_t>(html_.size())) {
            char c = html_[static_cast<std::size_t>(position_)];
            if (preDepth_ > 0)
                PreStep(c);
            else if (styleDepth_ > 0 || scriptDepth_ > 0)
                HiddenStep(c);
            else
                NormalStep(c);
            previous_ = c;
            hasPrevious_ = true;
        }
        return DecodeNamedEntities(result_);
    }

private:
    bool PreviousWas(char c) const { return hasPrevious_ && previous_ == c; }

    std::string ReadTag()
    {
        std::ptrdiff_t end = position_ + 1;
        std::string tag = ReadHtmlTag(html_, position_, &end);
        position_ = end;
        return tag;
    }

    void PreStep(char c)
    {
        if (c == '<') {
            std::string tag = ReadTag();
            if (StartsWithNoCase(tag, "pre")) {
                if (!result_.empty() && !PreviousWas('\n'))
                    result_ += '\n';
                ++preDepth_;
            } else if (StartsWithNoCase(tag, "/pre")) {
                if (!PreviousWas('\n'))
                    result_ += '\n';
                preDepth_ = std::max(preDepth_ - 1, 0);
            }
            return;
        }
        if (c != '\r')
            result_ += c;
        ++position_;
    }

    void HiddenStep(char c)
    {
        if (c != '<') {
            ++position_;
            return;
        }
        std::string tag = ReadTag();
        if (StartsWithNoCase(tag, "style"))
            ++styleDepth_;
        else if (StartsWithNoCase(tag, "script"))
            ++scriptDepth_;
        else if (StartsWithNoCase(tag, "/style"))
            styleDepth_ = std::max(styleDepth_ - 1, 0);
        else if (StartsWithNoCase(tag, "/script"))
            scriptDepth_ = std::max(scriptDepth_ - 1, 0);
    }

    void NormalStep(char c)
    {
        if (c == '<') {
            std::string tag = ReadTag();
            ActOnTag(tag);
            lastTag_ = std::move(tag);
            return;
        }
        if (c == '&') {
            std::ptrdiff_t end = position_ + 1;
            result_ += ReadHtmlEntity(html_, position_, &end);
            position_ = end;
            return;
        }
        AppendTextChar(c);
        ++position_;
    }

    void AppendTextChar(char c)
    {
        if (c == '\r')
            return;
        if (c == '\n') {
            if (!result_.empty() &&
                std::string_view(" \t\r\n").find(result_.back()) == std::string_view::npos)
                result_ += ' ';
            return;
        }
        if (c == '\t' || c == ' ') {
            if (result_.empty() || PreviousWas('\t') || PreviousWas(' ') || PreviousWas('\n'))
                return;
        }
        result_ += c;
    }

    void ActOnTag(const std::string& tag)
    {
        if (StartsWithNoCase(tag, "pre")) {
            if (!result_.empty() && !PreviousWas('\n'))
                result_ += '\n';
            preDepth_ = 1;
        } else if (StartsWithNoCase(tag, "br")) {
            result_ += '\n';
        } else if (StartsWithNoCase(tag, "div")) {
            if (StartsWithNoCase(lastTag_, "/div"))
                result_ += '\n';
        } else if (StartsWithNoCase(tag, "p")) {
            if (!result_.empty())
                result_ += "\n\n";
        } else if (StartsWithNoCase(tag, "a")) {
            linkAddress_ = GetHrefValue(tag);
        } else if (StartsWithNoCase(tag, "/a")) {
            if (!linkAddress_.empty())
                result_ += " (" + linkAddress_ + ")";
            linkAddress_.clear();
        } else {
            ActOnListOrBlockTag(tag);
        }
    }

    void ActOnListOrBlockTag(const std::string& tag)
    {
        if (StartsWithNoCase(tag, "ul") || StartsWithNoCase(tag, "/ul")) {
            result_ += '\n';
        } else if (StartsWithNoCase(tag, "ol")) {
            result_ += '\n';
            listCounter_ = 0;
        } else if (StartsWithNoCase(tag, "/ol")) {
            result_ += '\n';
            listCounter_ = -1;
        } else if (StartsWithNoCase(tag, "li")) {
            if (listCounter_ >= 0)
                result_ += "\n" + std::to_string(++listCounter_) + ". ";
            else
                result_ += "\n* ";
        } else if (StartsWithNoCase(tag, "hr")) {
            result_ += '\n' + std::string(80, '-') + "\n\n";
        } else if (StartsWithNoCase(tag, "style")) {
            styleDepth_ = 1;
        } else if (StartsWithNoCase(tag, "script")) {
            scriptDepth_ = 1;
        }
    }

    std::string_view html_;
    std::string result_;
    std::ptrdiff_t position_ = 0;
    int preDepth_ = 0;
    int styleDepth_ = 0;
    int scriptDepth_ = 0;
    int listCounter_ = -1; // -1: not inside a numbered list
    std::string linkAddress_;
    std::string lastTag_;
    char previous_ = 0;
    bool hasPrevious_ = false;
};

} // namespace

bool ReadBetweenDelimiters(std::string_view text, std::string_view opening,
                           std::string_view closing, std::ptrdiff_t position, std::ptrdiff_t* end,
                           std::string* output)
{
    if (!IsReadablePosition(text, position) || !end || !output || opening.empty() ||
        closing.empty())
        return false;
    auto start = static_cast<std::size_t>(position);
    if (text.substr(start, opening.size()) != opening)
        return false;
    std::size_t contentStart = start + opening.size();
    std::size_t found = text.find(closing, start);
    std::string_view content;
    if (found != std::string_view::npos) {
        if (found > contentStart)
            content = text.substr(contentStart, found - contentStart);
        *end = static_cast<std::ptrdiff_t>(found + closing.size());
    } else {
        content = text.substr(std::min(contentStart, text.size()));
        *end = static_cast<std::ptrdiff_t>(text.size());
    }
    output->assign(TrimWhiteSpace(content));
    return true;
}

std::string ReadHtmlTag(std::string_view html, std::ptrdiff_t position, std::ptrdiff_t* end)
{
    if (!IsReadablePosition(html, position) || !end ||
        html[static_cast<std::size_t>(position)] != '<')
        return {};
    auto start = static_cast<std::size_t>(position);
    if (start + 1 >= html.size()) {
        *end = position + 1;
        return {};
    }
    std::string comment;
    if (ReadBetweenDelimiters(html, "<!--", "-->", position, end, &comment))
        return comment;
    char quote = 0;
    std::size_t index = start + 1;
    for (; index < html.size(); ++index) {
        char c = html[index];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    std::string_view collected = html.substr(start + 1, index - start - 1);
    *end = static_cast<std::ptrdiff_t>(index < html.size() ? index + 1 : html.size());
    return std::string(TrimWhiteSpace(collected));
}

bool IsEntityNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
           c == '&' || c == ';';
}

std::string ReadHtmlEntity(std::string_view html, std::ptrdiff_t position, std::ptrdiff_t* end)
{
    if (!IsReadablePosition(html, position) || !end ||
        html[static_cast<std::size_t>(position)] != '&')
        return {};
    auto start = static_cast<std::size_t>(position);
    std::size_t index = start;
    while (index < html.size() && IsEntityNameChar(html[index])) {
        if (html[index++] == ';')
            break;
    }
    *end = static_cast<std::ptrdiff_t>(index);
    std::string reference = ToLowerAscii(html.substr(start, index - start));
    for (const auto& [name, replacement] : kScannedEntities) {
        if (reference == name)
            return std::string(replacement);
    }
    return reference;
}

std::string GetHrefValue(std::string_view tag)
{
    std::size_t found = ToLowerAscii(tag).find("href=");
    if (found == std::string::npos)
        return {};
    std::size_t start = found + 5;
    if (start >= tag.size())
        return {};
    char first = tag[start];
    if (first == '"' || first == '\'') {
        std::size_t close = tag.find(first, start + 1);
        std::size_t stop = close == std::string_view::npos ? tag.size() : close;
        return std::string(tag.substr(start + 1, stop - start - 1));
    }
    std::size_t stop = tag.find_first_of("\t\n\r ", start);
    return std::string(tag.substr(start, stop == std::string_view::npos ? tag.npos : stop - start));
}

std::string DecodeNamedEntities(std::string_view text)
{
    std::string result(text);
    if (result.find('&') == std::string::npos)
        return result;
    for (const NamedEntity& entity : kNamedEntities)
        ReplaceAll(result, "&" + std::string(entity.name) + ";", entity.character);
    return result;
}

bool HtmlToText(std::string_view html, std::string* output)
{
    if (!output)
        return false;
    *output = HtmlTextScanner(html).Run();
    return true;
}

bool TextToHtml(std::string_view text, std::string* output, bool fragment)
{
    if (!output)
        return false;
    std::string html(text);
    ReplaceAll(html, "&", "&amp;");
    ReplaceAll(html, "\t", "&nbsp;&nbsp;&nbsp;&nbsp;");
    ReplaceAll(html, "\n ", "\n&nbsp;");
    ReplaceAll(html, "<", "&lt;");
    ReplaceAll(html, ">", "&gt;");
    ReplaceAll(html, "\r\n", "\n");
    ReplaceAll(html, "\n", "<br>\r\n");
    *output = fragment ? std::move(html) : "<html><body>" + html + "</body></html>";
    return true;
}

bool FindHtmlTag(std::string_view html, std::string_view name, std::ptrdiff_t* start,
                 std::ptrdiff_t* end)
{
    if (!start || !end || html.empty())
        return false;
    std::ptrdiff_t position = 0;
    auto size = static_cast<std::ptrdiff_t>(html.size());
    while (position < size) {
        if (html[static_cast<std::size_t>(position)] != '<') {
            ++position;
            continue;
        }
        std::ptrdiff_t tagEnd = position + 1;
        std::string tag = ReadHtmlTag(html, position, &tagEnd);
        if (StartsWithNoCase(tag, name)) {
            *start = position;
            *end = tagEnd;
            return true;
        }
        position = tagEnd;
    }
    return false;
}
