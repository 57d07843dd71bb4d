/*
 * Tracks where in an HTML document the reading stands, one character at a time, and encodes values
 * for that place. Advance feeds the characters to Step, which hands each to one of three functions
 * according to the current state. Kind then answers from the state, the lower-case attribute name
 * and the number of value characters seen. The two encoders at the end hold no state: one writes
 * character references for attributes, the other percent escapes for URL parts.
 */
#include "utility/html/HtmlInsertion.h"

#include "utility/text/AsciiCase.h"

#include <array>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The attributes whose value is a URL that a reader follows or loads.
constexpr std::array<std::string_view, 7> kUrlAttributes{
    "href", "src", "action", "background", "formaction", "poster", "cite"};

} // namespace

void HtmlInsertionScanner::Advance(std::string_view piece)
{
    // State survives between calls, so a piece may end in the middle of a tag or a value.
    for (char c : piece)
        Step(c);
}

HtmlInsertionKind HtmlInsertionScanner::Kind() const
{
    switch (state_) {
    // Right after href=" the length is 0 and the result is attribute; after href="/p?id= it is 6
    // and the result is urlPart. An attribute outside the URL list, such as title, gives attribute
    // at any length.
    case State::beforeValue:
    case State::doubleQuoted:
    case State::singleQuoted:
    case State::unquotedValue:
        return IsUrlAttribute() && valueLength_ > 0 ? HtmlInsertionKind::urlPart
                                                    : HtmlInsertionKind::attribute;
    default:
        return HtmlInsertionKind::text;
    }
}

bool HtmlInsertionScanner::IsUrlAttribute() const
{
    for (std::string_view name : kUrlAttributes) {
        if (attribute_ == name)
            return true;
    }
    return false;
}

void HtmlInsertionScanner::StartAttribute(char c)
{
    attribute_.assign(1, ToLowerAscii(c));
    // Without the reset, the length of the previous value would make an empty address look begun.
    valueLength_ = 0;
    state_ = State::attributeName;
}

void HtmlInsertionScanner::Step(char c)
{
    switch (state_) {
    case State::text:
    case State::markup:
    case State::comment:
        StepOutsideTag(c);
        return;
    case State::tagName:
    case State::beforeName:
    case State::attributeName:
    case State::afterName:
        StepInTag(c);
        return;
    default:
        StepInValue(c);
        return;
    }
}

void HtmlInsertionScanner::StepOutsideTag(char c)
{
    switch (state_) {
    case State::text:
        if (c == '<') {
            state_ = State::markup;
            recent_ = "<";
        }
        return;
    case State::markup:
        // "<" then a letter or "/" opens a tag, "<!--" a comment, "<!" else a declaration read
        // like a tag; anything else was text ("a < b").
        recent_ += c;
        // "<!" is still a prefix of the comment opener and waits for more; "<!D" can no longer
        // become one and goes on as a tag.
        if (recent_ == "<!--") {
            state_ = State::comment;
            recent_.clear();
        } else if (std::string_view("<!--").starts_with(recent_)) {
            return;
        } else if (recent_.starts_with("<!") ||
                   (recent_.size() == 2 && (IsAsciiLetter(c) || c == '/'))) {
            state_ = c == '>' ? State::text : State::tagName;
        } else {
            state_ = State::text;
            // This "<" may open a tag itself, as the second one in "<<b>" does.
            if (c == '<')
                Step(c);
        }
        return;
    case State::comment:
        recent_ += c;
        // Three characters suffice to see the end, and a longer run of dashes, as in "--->", still
        // matches.
        if (recent_.size() > 3)
            recent_.erase(0, recent_.size() - 3);
        if (recent_ == "-->")
            state_ = State::text;
        return;
    default:
        return;
    }
}

void HtmlInsertionScanner::StepInTag(char c)
{
    switch (state_) {
    case State::tagName:
        if (c == '>')
            state_ = State::text;
        else if (IsBlank(c) || c == '/')
            state_ = State::beforeName;
        return;
    case State::beforeName:
        if (c == '>')
            state_ = State::text;
        else if (!IsBlank(c) && c != '/')
            StartAttribute(c);
        return;
    case State::attributeName:
        if (c == '>')
            state_ = State::text;
        else if (c == '=')
            state_ = State::beforeValue;
        else if (IsBlank(c))
            state_ = State::afterName;
        else if (c == '/')
            state_ = State::beforeName;
        else
            attribute_ += ToLowerAscii(c);
        return;
    // The name is kept through blanks: in "href = x" the "=" still belongs to href, while another
    // letter, as in "disabled href", begins a new attribute.
    case State::afterName:
        if (c == '>')
            state_ = State::text;
        else if (c == '=')
            state_ = State::beforeValue;
        else if (!IsBlank(c) && c != '/')
            StartAttribute(c);
        return;
    default:
        return;
    }
}

void HtmlInsertionScanner::StepInValue(char c)
{
    switch (state_) {
    case State::beforeValue:
        if (c == '"')
            state_ = State::doubleQuoted;
        else if (c == '\'')
            state_ = State::singleQuoted;
        else if (c == '>')
            state_ = State::text;
        else if (!IsBlank(c)) {
            state_ = State::unquotedValue;
            // The first character is already part of the value, so "href=a" counts 1.
            ++valueLength_;
        }
        return;
    case State::doubleQuoted:
    case State::singleQuoted:
        // The other kind of quote is an ordinary value character here.
        if (c == (state_ == State::doubleQuoted ? '"' : '\''))
            state_ = State::beforeName;
        else if (valueLength_ > 0 || !IsBlank(c))
            ++valueLength_;
        return;
    case State::unquotedValue:
        // A slash does not separate here, so "href=/a/b" stays one value.
        if (c == '>')
            state_ = State::text;
        else if (IsBlank(c))
            state_ = State::beforeName;
        else
            ++valueLength_;
        return;
    default:
        return;
    }
}

std::string EscapeHtmlAttributeValue(std::string_view text, bool unquoted)
{
    std::string result;
    result.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&#39;";
            break;
        default:
            // Without quotes a raw blank would end the value, so it becomes "&#32;"; likewise "="
            // becomes "&#61;".
            if (unquoted && (IsBlank(c) || c == '=' || c == '`'))
                result += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            else
                result += c;
        }
    }
    return result;
}

std::string PercentEncodeUrlComponent(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 3);
    for (char c : text) {
        // A plain char can be negative, which would break the index into the digits. The two UTF-8
        // bytes of an e with acute accent, C3 and A9, become "%C3%A9".
        auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            result += c;
        } else {
            result += '%';
            result += kDigits[byte >> 4];
            result += kDigits[byte & 0x0F];
        }
    }
    return result;
}
