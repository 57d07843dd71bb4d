#include "utility/address/EmailAddressList.h"

#include "utility/text/TextScanning.h"

namespace {

// Moves past a "," or ";" after blanks; false when none follows, which ends the list.
bool SkipAddressSeparator(std::string_view text, std::ptrdiff_t& position)
{
    if (!SkipBlanks(text, position, &position) ||
        position >= static_cast<std::ptrdiff_t>(text.size()))
        return false;
    char c = text[static_cast<std::size_t>(position)];
    if (c != ',' && c != ';')
        return false;
    ++position;
    return true;
}

template <typename Part>
std::string JoinEntries(const std::vector<EmailAddress>& entries, Part part)
{
    std::string joined;
    for (const EmailAddress& entry : entries) {
        if (!joined.empty())
            joined += ',';
        joined += part(entry);
    }
    return joined;
}

} // namespace

bool EmailAddressList::Enumerator::MoveNext()
{
    ++index_;
    return index_ >= 0 && static_cast<std::size_t>(index_) < list_.size();
}

EmailAddress EmailAddressList::Enumerator::Current() const
{
    return list_[static_cast<std::size_t>(index_)];
}

EmailAddressList::EmailAddressList(std::string_view text)
{
    std::ptrdiff_t position = 0;
    SkipBlanks(text, position, &position);
    std::string address;
    std::string displayName;
    while (ParseEmailAddress(text, position, &position, &address, &displayName)) {
        // A name read with the address keeps the address as it stood; without one, the address
        // text is read once more as a whole, which trims it.
        if (!displayName.empty())
            entries_.emplace_back(displayName, address);
        else
            entries_.emplace_back(std::string_view(address));
        if (!SkipAddressSeparator(text, position))
            break;
        SkipBlanks(text, position, &position);
    }
}

std::string EmailAddressList::Format() const
{
    return JoinEntries(entries_, [](const EmailAddress& entry) { return entry.Format(); });
}

std::string EmailAddressList::FormatAddresses() const
{
    return JoinEntries(entries_, [](const EmailAddress& entry) { return entry.GetAddress(false); });
}

void EmailAddressList::ForEach(const std::function<void(const EmailAddress&)>& callback) const
{
    for (const EmailAddress& entry : entries_)
        callback(entry);
}
