#include "utility/address/EmailAddress.h"

#include "utility/text/TextScanning.h"
#include "utility/text/TrimText.h"
#include "utility/text/VariablePlaceholder.h"

namespace {

using Position = std::ptrdiff_t;

constexpr std::string_view noneText = "(none)";
constexpr std::string_view nameSpecials = "()<>@,;:\\\".[]";

bool AtEnd(std::string_view text, Position position)
{
    return position >= static_cast<Position>(text.size());
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size()))
        text.replace(position, from.size(), to);
}

// Removes the escapes that FormatEmailAddress puts into a quoted name.
void UnescapeQuotedText(std::string& text)
{
    ReplaceAll(text, "\\\\", "\\");
    ReplaceAll(text, "\\\"", "\"");
}

// A quoted text or a comment in parentheses at `position`, unescaped.
bool ReadQuotedOrComment(std::string_view text, Position position, Position* end,
                         std::string* token)
{
    if (AtEnd(text, position))
        return false;
    Position after;
    std::string read;
    if (!ReadQuotedString(text, position, &after, &read) &&
        !ReadDelimitedToken(text, position, "(", ")", &after, &read))
        return false;
    UnescapeQuotedText(read);
    *end = after;
    *token = std::move(read);
    return true;
}

// The first character of `set` at or after `position`, and the text before it.
bool FindAnyOf(std::string_view text, Position position, std::string_view set, Position* found,
               std::string* before)
{
    if (AtEnd(text, position))
        return false;
    std::size_t index = text.find_first_of(set, static_cast<std::size_t>(position));
    if (index == std::string_view::npos)
        return false;
    *found = static_cast<Position>(index);
    before->assign(text.substr(static_cast<std::size_t>(position),
                               index - static_cast<std::size_t>(position)));
    return true;
}

// A display name: quoted or in parentheses (kept as read), or the text up to "<", ";" or ","
// (trimmed; that character is not consumed).
bool ReadDisplayPhrase(std::string_view text, Position position, Position* end, std::string* phrase)
{
    if (AtEnd(text, position) || !SkipBlanks(text, position, &position) || AtEnd(text, position))
        return false;
    if (ReadQuotedOrComment(text, position, end, phrase))
        return true;
    std::string read;
    Position found;
    if (FindAnyOf(text, position, "<;,", &found, &read)) {
        position = found;
    } else {
        read = text.substr(static_cast<std::size_t>(position));
        position = static_cast<Position>(text.size());
    }
    SkipBlanks(text, position, &position);
    *end = position;
    *phrase = TrimWhiteSpace(read);
    return true;
}

// phrase "<" address ">", or "<" address ">" phrase.
bool ParseAngleAddress(std::string_view text, Position position, Position* end,
                       std::string* address, std::string* displayName)
{
    if (AtEnd(text, position))
        return false;
    std::string name;
    ReadDisplayPhrase(text, position, &position, &name);
    if (!SkipBlanks(text, position, &position) || AtEnd(text, position) ||
        text[static_cast<std::size_t>(position)] != '<')
        return false;
    if (!ReadDelimitedToken(text, position, "<", ">", &position, address)) {
        // Never closed: the rest of the text is the address.
        address->assign(text.substr(static_cast<std::size_t>(position) + 1));
        position = static_cast<Position>(text.size());
    }
    if (name.empty() && !ReadDisplayPhrase(text, position, &position, &name))
        name.clear();
    *displayName = std::move(name);
    *end = position;
    return true;
}

// A bare address with an optional name in quotes or parentheses before or after it.
bool ParseBareAddress(std::string_view text, Position position, Position* end, std::string* address,
                      std::string* displayName)
{
    if (AtEnd(text, position) || !SkipBlanks(text, position, &position) || AtEnd(text, position))
        return false;
    std::string name;
    bool nameRead = ReadQuotedOrComment(text, position, &position, &name);
    // Placeholders such as "$(Email)" hold a parenthesis that opens no comment.
    std::string_view delimiters = ContainsVariablePlaceholder(text) ? "\",;" : "\",;(";
    std::string bare;
    Position found;
    if (FindAnyOf(text, position, delimiters, &found, &bare)) {
        position = found;
        if (!nameRead && !ReadQuotedOrComment(text, found, &position, &name))
            name.clear();
    } else {
        bare = AtEnd(text, position) ? "" : text.substr(static_cast<std::size_t>(position));
    }
    *end = position;
    *address = TrimWhiteSpace(bare);
    *displayName = std::move(name);
    return true;
}

} // namespace

bool ParseEmailAddress(std::string_view text, std::ptrdiff_t start, std::ptrdiff_t* end,
                       std::string* address, std::string* displayName)
{
    if (address)
        address->clear();
    if (displayName)
        displayName->clear();
    Position after;
    std::string readAddress;
    std::string readName;
    if (!ParseAngleAddress(text, start, &after, &readAddress, &readName) &&
        !ParseBareAddress(text, start, &after, &readAddress, &readName))
        return false;
    if (end)
        *end = after;
    if (address)
        *address = std::move(readAddress);
    if (displayName)
        *displayName = std::move(readName);
    return true;
}

EmailAddress::EmailAddress(std::string_view text)
{
    std::string address;
    std::string displayName;
    if (ParseEmailAddress(text, 0, nullptr, &address, &displayName)) {
        address_ = TrimWhiteSpace(address);
        displayName_ = TrimWhiteSpace(displayName);
    }
}

std::string EmailAddress::GetAddress(bool noneIfEmpty) const
{
    if (noneIfEmpty && address_.empty())
        return std::string(noneText);
    return address_;
}

std::string EmailAddress::GetDomain() const
{
    std::size_t at = address_.find('@');
    return at == std::string::npos ? std::string() : address_.substr(at + 1);
}

bool EmailAddress::IsValid() const
{
    if (ContainsVariablePlaceholder(address_))
        return true;
    std::size_t at = address_.find('@');
    if (at == std::string::npos)
        return false;
    std::size_t dot = address_.find('.', at);
    if (dot == std::string::npos || dot + 1 == address_.size())
        return false;
    return address_.find_first_of(" \t\n") == std::string::npos;
}

std::string EmailAddress::Format() const
{
    return FormatEmailAddress(address_, displayName_);
}

std::string FormatEmailAddress(std::string_view address, std::string_view displayName)
{
    std::string_view bareAddress = TrimWhiteSpace(address);
    std::string name(TrimWhiteSpace(displayName));
    if (name.empty())
        return bareAddress.empty() ? "<>" : std::string(bareAddress);
    if (displayName.find_first_of(nameSpecials) != std::string_view::npos) {
        ReplaceAll(name, "\\", "\\\\");
        ReplaceAll(name, "\"", "\\\"");
        name = "\"" + name + "\"";
    }
    return name + " <" + std::string(bareAddress) + ">";
}
