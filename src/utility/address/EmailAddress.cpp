/*
 * ParseEmailAddress reads a single entry from a given offset through AddressReader, and the
 * parsing constructor keeps the two resulting texts trimmed. A text that cannot be read leaves
 * both members empty, so the accessors, IsValid and Format simply work on empty parts, with no
 * separate error state.
 */
#include "utility/address/EmailAddress.h"

#include "utility/address/AddressCheck.h"
#include "utility/address/AddressGrammar.h"
#include "utility/text/TrimText.h"
#include "utility/text/VariablePlaceholder.h"

namespace {

constexpr std::string_view noneText = "(none)";

} // namespace

bool ParseEmailAddress(std::string_view text, std::ptrdiff_t start, std::ptrdiff_t* end,
                       std::string* address, std::string* displayName)
{
    // Cleared before the early returns, so a failed read leaves none of the caller's earlier text
    // behind; `end` is written only on success.
    if (address)
        address->clear();
    if (displayName)
        displayName->clear();
    if (start < 0 || static_cast<std::size_t>(start) >= text.size())
        return false;
    AddressReader reader(text);
    reader.SetPosition(static_cast<std::size_t>(start));
    if (!reader.SkipWhiteSpace())
        return false;
    AddressEntry entry = reader.ReadEntry(false);
    if (end)
        *end = static_cast<std::ptrdiff_t>(reader.Position());
    if (address)
        *address = std::move(entry.address);
    if (displayName)
        *displayName = std::move(entry.displayName);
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
    // A placeholder is enough by itself, so "$(Email)" counts as valid without passing the address
    // check.
    return ContainsVariablePlaceholder(address_) || IsValidEmailAddress(address_);
}

std::string EmailAddress::Format() const
{
    return FormatEmailAddress(address_, displayName_);
}

std::string FormatEmailAddress(std::string_view address, std::string_view displayName)
{
    std::string_view bareAddress = TrimWhiteSpace(address);
    std::string_view name = TrimWhiteSpace(displayName);
    if (name.empty())
        return bareAddress.empty() ? "<>" : std::string(bareAddress);
    return QuoteDisplayName(name) + " <" + std::string(bareAddress) + ">";
}
