/*
 * Turns HTML into plain text and plain text into HTML, with small readers for tags, character
 * references and href values. HtmlToText runs a scanner once over the input: each step looks at
 * one character, leaves tags to ReadHtmlTag and references to ReadHtmlEntity, and moves the shared
 * position behind what was read. Breaks at table rows, cells and many block edges are first noted
 * as pending flags and written when visible text follows. No tree is built; flags and depth
 * counters carry the context. Positions are byte offsets, and an end is the offset just behind
 * what was taken.
 */
#include "utility/html/HtmlText.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/HexDigit.h"
#include "utility/html/HtmlEntityTable.h"
#include "utility/text/ReplaceText.h"
#include "utility/text/TrimText.h"
#include "utility/text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

bool IsReadablePosition(std::string_view text, std::ptrdiff_t position)
{
    return position >= 0 && static_cast<std::size_t>(position) < text.size();
}

// What a numeric reference stands for, as HTML reads it: 0x80-0x9F as in windows-1252, zero,
// surrogates and values beyond Unicode as U+FFFD.
std::string NumericReferenceText(std::uint32_t value)
{
    constexpr char32_t kWindows1252[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    char32_t character = static_cast<char32_t>(value);
    // The 32 entries cover 0x80 to 0x9F, so the value minus 0x80 is the index: "&#150;" is 0x96,
    // entry 22, and gives the en dash U+2013. Values that windows-1252 leaves undefined stay as
    // they are.
    if (value >= 0x80 && value <= 0x9F)
        character = kWindows1252[value - 0x80];
    else if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        character = kReplacementChar;
    std::string text;
    AppendUtf8(text, character);
    return text;
}

// The text of the named reference `name` (";" included where written), or nullopt.
std::optional<std::string_view> NamedReferenceText(std::string_view name)
{
    // lower_bound is a binary search, so the table has to be sorted by name in byte order. It
    // yields the first entry not below `name`, which still has to be compared for equality.
    auto references = NamedCharacterReferences();
    auto found = std::lower_bound(
        references.begin(), references.end(), name,
        [](const NamedCharacterReference& entry, std::string_view key) { return entry.name < key; });
    if (found == references.end() || found->name != name)
        return std::nullopt;
    return found->text;
}

bool IsAsciiAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A numeric reference "&#" digits or "&#x" hex digits, ";" optional, at `start` (the "&").
std::optional<std::string> ReadNumericReference(std::string_view html, std::size_t start,
                                                std::size_t& end)
{
    std::size_t index = start + 2;
    bool hex = index < html.size() && (html[index] == 'x' || html[index] == 'X');
    if (hex)
        ++index;
    std::uint32_t value = 0;
    std::size_t digits = index;
    while (index < html.size()) {
        int digit = HexDigitValue(html[index]);
        if (digit < 0 || (!hex && digit > 9))
            break;
        // Capping at 0x110000, one above the last Unicode value, keeps a long run of digits from
        // overflowing: the largest product is 0x1100000, plus a digit. A capped value stays capped
        // and becomes U+FFFD.
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                        0x110000);
        ++index;
    }
    if (index == digits)
        return std::nullopt;
    if (index < html.size() && html[index] == ';')
        ++index;
    end = index;
    return NumericReferenceText(value);
}

// A named reference at `start` (the "&"): the name with its ";", or else the longest legacy name
// that HTML accepts without one ("&copy 2024").
std::optional<std::string_view> ReadNamedReference(std::string_view html, std::size_t start,
                                                   std::size_t& end)
{
    constexpr std::size_t kLongestName = 32;
    std::size_t nameEnd = start + 1;
    while (nameEnd < html.size() && nameEnd - start <= kLongestName &&
           IsAsciiAlphanumeric(html[nameEnd]))
        ++nameEnd;
    std::string_view name = html.substr(start + 1, nameEnd - start - 1);
    if (nameEnd < html.size() && html[nameEnd] == ';') {
        if (auto text = NamedReferenceText(html.substr(start + 1, nameEnd - start))) {
            end = nameEnd + 1;
            return text;
        }
    }
    for (std::size_t length = std::min<std::size_t>(name.size(), 8); length > 0; --length) {
        if (auto text = NamedReferenceText(name.substr(0, length))) {
            end = start + 1 + length;
            return text;
        }
    }
    return std::nullopt;
}

// The name of a tag's element in lower case: "td" of "TD class=x", "/tr" of "/TR", "br" of "br/".
std::string ElementName(std::string_view tag)
{
    std::size_t end = tag.find_first_of(" \t\r\n/>", tag.starts_with('/') ? 1 : 0);
    return ToLowerAscii(tag.substr(0, end));
}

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
            else if (IsHidden())
                HiddenStep(c);
            else
                NormalStep(c);
            // This is the character the step began at, not the last one read: after a tag it is
            // "<" and after a reference "&".
            previous_ = c;
            hasPrevious_ = true;
        }
        return std::move(result_);
    }

private:
    bool PreviousWas(char c) const { return hasPrevious_ && previous_ == c; }

    // Inside <head>, <title>, <style> or <script>: nothing of it is shown.
    bool IsHidden() const { return styleDepth_ > 0 || scriptDepth_ > 0 || inHead_ || inTitle_; }

    std::string ReadTag()
    {
        std::ptrdiff_t end = position_ + 1;
        std::string tag = ReadHtmlTag(html_, position_, &end);
        position_ = end;
        return tag;
    }

    // Appends the character reference at the position, decoded.
    void AppendReference()
    {
        std::ptrdiff_t end = position_ + 1;
        std::string text = ReadHtmlEntity(html_, position_, &end);
        position_ = end;
        if (text != "&")
            FlushBreaks();
        result_ += text;
    }

    // A row or cell begun by a table tag, or a block element's edge, separates from what stands
    // before it once there is something to show: a line break for a row or block, a TAB for a
    // cell.
    void FlushBreaks()
    {
        if (!pendingRow_ && !pendingCell_ && !pendingLine_)
            return;
        // Text right behind a bullet stays on the bullet's line, as for a div that opens a list
        // item. A pending row or cell still separates.
        bool afterBullet = !pendingRow_ && !pendingCell_ && result_.size() == bulletEnd_;
        if (!result_.empty() && !afterBullet) {
            while (!result_.empty() && (result_.back() == ' ' || result_.back() == '\t'))
                result_.pop_back();
            // A row outranks a cell. For two rows with the cells a, b and c, d, the second cell is
            // pending when "b" arrives and gives "a", TAB, "b"; the next row then puts a line
            // break before "c". Flags are kept rather than counts, so empty rows and cells add no
            // separators of their own.
            char separator = !pendingRow_ && pendingCell_ ? '\t' : '\n';
            if (!result_.empty() && result_.back() != '\n')
                result_ += separator;
        }
        pendingRow_ = false;
        pendingCell_ = false;
        pendingLine_ = false;
    }

    // Ends the text so far with `count` line breaks (blanks before them dropped), unless nothing
    // or only a list item's bullet stands there yet.
    void EnsureLineBreaks(std::size_t count)
    {
        pendingLine_ = false;
        if (result_.empty() || result_.size() == bulletEnd_)
            return;
        while (result_.back() == ' ' || result_.back() == '\t')
            result_.pop_back();
        std::size_t present = 0;
        // Counts the line breaks already at the end, up to `count`, so only the missing ones are
        // added: text ending in one break gains one more for a `count` of 2.
        while (present < count && present < result_.size() &&
               result_[result_.size() - 1 - present] == '\n')
            ++present;
        result_.append(count - present, '\n');
    }

    static bool IsHeading(std::string_view element)
    {
        return element.size() == 2 && element[0] == 'h' && element[1] >= '1' && element[1] <= '6';
    }

    // The elements whose edges end a line of text.
    static bool EndsLine(const std::string& name)
    {
        static constexpr std::string_view kNames[] = {"h1", "h2",  "h3",         "h4", "h5",
                                                      "h6", "div", "blockquote", "li"};
        std::string_view element =
            name.starts_with('/') ? std::string_view(name).substr(1) : std::string_view(name);
        // An opening p or heading asks for a blank line and an opening li writes its bullet, so
        // only their closing tags count here. A div or blockquote ends the line at both edges.
        if (element == "p" || element == "li" || IsHeading(element))
            return name.starts_with('/'); // their openings have their own breaks
        for (std::string_view known : kNames) {
            if (element == known)
                return true;
        }
        return false;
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
        if (c == '&') {
            AppendReference();
            return;
        }
        if (c != '\r')
            result_ += c;
        ++position_;
    }

    // Only tags matter here, and only those that open or close a hidden part; the closing ones, or
    // a body tag, bring the scan back to normal steps. A closing style or script tag without an
    // opening one leaves its depth at zero.
    void HiddenStep(char c)
    {
        if (c != '<') {
            ++position_;
            return;
        }
        std::string tag = ReadTag();
        std::string name = ElementName(tag);
        if (StartsWithNoCase(tag, "style"))
            ++styleDepth_;
        else if (StartsWithNoCase(tag, "script"))
            ++scriptDepth_;
        else if (StartsWithNoCase(tag, "/style"))
            styleDepth_ = std::max(styleDepth_ - 1, 0);
        else if (StartsWithNoCase(tag, "/script"))
            scriptDepth_ = std::max(scriptDepth_ - 1, 0);
        else if (name == "/title")
            inTitle_ = false;
        else if (name == "/head")
            inHead_ = inTitle_ = false;
        else if (name == "body" && styleDepth_ == 0 && scriptDepth_ == 0)
            inHead_ = inTitle_ = false; // a body that no </head> announced
    }

    void NormalStep(char c)
    {
        if (c == '<') {
            std::string tag = ReadTag();
            ActOnTag(tag);
            return;
        }
        if (c == '&') {
            AppendReference();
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
            // A line break in the source is only white space: it becomes one blank, or nothing at
            // the start, behind white space or where a line is about to end. With the rule for
            // blanks below, "a", a line break, two blanks and "b" give "a b".
            if (!result_.empty() && !pendingLine_ &&
                std::string_view(" \t\r\n").find(result_.back()) == std::string_view::npos)
                result_ += ' ';
            return;
        }
        if (c == '\t' || c == ' ') {
            if (result_.empty() || PreviousWas('\t') || PreviousWas(' ') || PreviousWas('\n') ||
                pendingLine_)
                return;
            result_ += c;
            return;
        }
        // The first visible character turns pending breaks into real ones, so a closing div or
        // paragraph at the very end leaves no trailing line.
        FlushBreaks();
        result_ += c;
    }

    void ActOnTag(const std::string& tag)
    {
        const std::string name = ElementName(tag);
        // The order of the tests matters. Rows, cells and line ends are matched by the exact
        // element name first, and pre is tested before p because p is matched as the beginning of
        // the tag's text, which pre would meet as well.
        if (ActOnDocumentOrTableTag(name))
            return;
        if (EndsLine(name)) {
            pendingLine_ = true;
        } else if (IsHeading(name)) {
            EnsureLineBreaks(2); // a heading starts a paragraph
        } else if (StartsWithNoCase(tag, "pre")) {
            if (!result_.empty() && !PreviousWas('\n'))
                result_ += '\n';
            preDepth_ = 1;
        } else if (StartsWithNoCase(tag, "br")) {
            result_ += '\n';
        } else if (StartsWithNoCase(tag, "p")) {
            EnsureLineBreaks(2);
        } else if (StartsWithNoCase(tag, "a")) {
            // The address waits for the closing tag, so a link reads as its text and then the
            // address in parentheses: "Top" with the href "#top" gives "Top (#top)". A link
            // without href leaves it empty and adds nothing.
            linkAddress_ = GetHrefValue(tag);
        } else if (StartsWithNoCase(tag, "/a")) {
            if (!linkAddress_.empty())
                result_ += " (" + linkAddress_ + ")";
            linkAddress_.clear();
        } else {
            ActOnListOrBlockTag(tag);
        }
    }

    // The parts of a document that are not shown, and the rows and cells of tables; true when
    // the tag was one of them.
    bool ActOnDocumentOrTableTag(const std::string& name)
    {
        if (name == "head") {
            inHead_ = true;
        } else if (name == "title") {
            inTitle_ = true;
        } else if (name == "tr" || name == "table" || name == "/table") {
            // The end of a table counts as a row too, so text behind it starts on a new line. The
            // cell count restarts because the first cell of a row needs no TAB before it.
            pendingRow_ = true;
            pendingCell_ = false;
            cellsInRow_ = 0;
        } else if (name == "td" || name == "th") {
            if (cellsInRow_++ > 0)
                pendingCell_ = true;
        } else {
            return false;
        }
        return true;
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
            // Remembering where the bullet ends lets later breaks recognise an item that has no
            // text yet. The bullet has written its own line break, so a pending one is dropped.
            bulletEnd_ = result_.size();
            pendingLine_ = false;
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
    bool inHead_ = false;
    bool inTitle_ = false;
    bool pendingRow_ = false;
    bool pendingCell_ = false;
    bool pendingLine_ = false;
    std::size_t bulletEnd_ = std::string::npos; // the end of the last list item's bullet
    int cellsInRow_ = 0;
    int listCounter_ = -1; // -1: not inside a numbered list
    std::string linkAddress_;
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
    // The closing text is searched from the opening itself, so the two may overlap: "<!-->" is an
    // empty comment, with the closing found at 2, before the content start at 4, and the end at 5.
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
        // A ">" inside quotes belongs to the value: with title="a>b" the tag goes on to the ">"
        // behind the closing quote. The other kind of quote inside a value is passed over too.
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
    // Both readers set `after` only on success. Otherwise it stays one past the "&", so the "&" is
    // given back as plain text and the caller reads on from the next character.
    std::size_t after = start + 1;
    std::string text;
    if (start + 1 < html.size() && html[start + 1] == '#') {
        std::optional<std::string> numeric = ReadNumericReference(html, start, after);
        text = numeric ? *numeric : "&";
    } else {
        std::optional<std::string_view> named = ReadNamedReference(html, start, after);
        text = named ? std::string(*named) : "&";
    }
    if (text == "\u00A0")
        text = " "; // a no-break space reads as a blank in plain text
    *end = static_cast<std::ptrdiff_t>(after);
    return text;
}

std::string GetHrefValue(std::string_view tag)
{
    // Lowering ASCII letters keeps the length, so an offset found in the lowered copy also fits
    // `tag`, from which the value is taken with its case kept.
    std::size_t found = ToLowerAscii(tag).find("href=");
    if (found == std::string::npos)
        return {};
    std::size_t start = found + 5;
    if (start >= tag.size())
        return {};
    char first = tag[start];
    if (first == '"' || first == '\'') {
        std::size_t close = tag.find(first, start + 1);
        // In the tag text a href="x y" the quotes stand at 7 and 11, which gives the 3 characters
        // between them. Without a closing quote the value is the rest of the tag.
        std::size_t stop = close == std::string_view::npos ? tag.size() : close;
        return std::string(tag.substr(start + 1, stop - start - 1));
    }
    std::size_t stop = tag.find_first_of("\t\n\r ", start);
    return std::string(tag.substr(start, stop == std::string_view::npos ? tag.npos : stop - start));
}

std::string DecodeNamedEntities(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t amp = text.find('&', position);
        result += text.substr(position, amp == std::string_view::npos ? amp : amp - position);
        if (amp == std::string_view::npos)
            break;
        std::ptrdiff_t end = static_cast<std::ptrdiff_t>(amp) + 1;
        // Numeric references are read here as well, and a no-break space comes out as a blank.
        // Decoded text is not looked at again, so "&amp;lt;" gives "&lt;".
        result += ReadHtmlEntity(text, static_cast<std::ptrdiff_t>(amp), &end);
        position = static_cast<std::size_t>(end);
    }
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
    // The order matters. The ampersand goes first, or it would spoil the references the next lines
    // insert; angle brackets are replaced before the br tags are written; and CRLF is reduced to
    // LF so that one line end gives one br and no stray "\r".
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
        // `name` is compared, without regard to case, with the beginning of the tag's text. It may
        // carry a leading slash to find a closing tag, and a short name also meets longer ones:
        // "b" would stop at body. The offsets are written only on a match.
        if (StartsWithNoCase(tag, name)) {
            *start = position;
            *end = tagEnd;
            return true;
        }
        // Going on behind the whole tag keeps a "<" inside a quoted attribute value from being
        // taken for a tag.
        position = tagEnd;
    }
    return false;
}
