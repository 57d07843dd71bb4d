/*
 * Parses a text into one flat vector of entries, with each group kept beside it as a name, the
 * index of its first member and a member count. The constructor drives an AddressReader over the
 * text, and inGroup_ decides what a separator means and whether Add counts an entry as a member.
 * Visit rebuilds the order of lone entries and groups from those indexes, and Format relies on it;
 * ForEach and FormatAddresses walk the flat vector and ignore groups.
 */
#include "utility/address/EmailAddressList.h"

#include "utility/address/AddressGrammar.h"

namespace {

// The list's items as texts joined by ",": `entryText` of each entry, a group as its name, ":",
// its members' texts joined by "," and ";". An empty text while nothing is joined yet leaves no
// comma behind.
std::string JoinItems(const EmailAddressList& list,
                      const std::function<std::string(const EmailAddress&)>& entryText)
{
    std::string joined;
    auto append = [&joined](const std::string& text) {
        if (!joined.empty())
            joined += ',';
        joined += text;
    };
    list.Visit([&](const EmailAddress& entry) { append(entryText(entry)); },
               [&](const std::string& name, std::span<const EmailAddress> members) {
                   std::string group = QuoteDisplayName(name) + ":";
                   for (std::size_t index = 0; index < members.size(); ++index)
                       group += (index ? "," : "") + entryText(members[index]);
                   append(group + ";");
               });
    return joined;
}

} // namespace

bool EmailAddressList::Enumerator::MoveNext()
{
    // The index moves before it is tested, so Current may be called only after a call that
    // returned true.
    ++index_;
    return index_ >= 0 && static_cast<std::size_t>(index_) < list_.size();
}

EmailAddress EmailAddressList::Enumerator::Current() const
{
    return list_[static_cast<std::size_t>(index_)];
}

// Entries are the texts between separators: an empty one is kept, except after the last
// separator. Inside a group "," separates its members and ";" closes it.
EmailAddressList::EmailAddressList(std::string_view text)
    : EmailAddressList(text, static_cast<std::size_t>(-1))
{
}

EmailAddressList::EmailAddressList(std::string_view text, std::size_t maxEntries)
{
    AddressReader reader(text);
    while (reader.SkipWhiteSpace()) {
        if (entries_.size() >= maxEntries) {
            complete_ = false;
            break;
        }
        char c = reader.Peek();
        if (inGroup_ && c == ';') {
            reader.Advance();
            EndGroup();
            if (reader.SkipWhiteSpace() && (reader.Peek() == ',' || reader.Peek() == ';'))
                reader.Advance();
            continue;
        }
        if (c == ',' || c == ';') {
            if (!inGroup_)
                Add(EmailAddress());
            reader.Advance();
            continue;
        }
        AddressEntry entry = reader.ReadEntry(!inGroup_);
        if (entry.kind == AddressEntry::Kind::groupStart) {
            BeginGroup(std::move(entry.displayName));
            continue;
        }
        Add(EmailAddress(entry.displayName, entry.address));
        // A ";" inside a group is left in place for the next round, which closes the group with
        // it.
        if (reader.SkipWhiteSpace() && (reader.Peek() == ',' || (reader.Peek() == ';' && !inGroup_)))
            reader.Advance();
    }
    EndGroup();
}

void EmailAddressList::Add(const EmailAddress& address)
{
    entries_.push_back(address);
    if (inGroup_)
        ++groups_.back().count;
}

void EmailAddressList::BeginGroup(std::string name)
{
    EndGroup();
    // Members are appended right after this point, so the current size is the index of the first
    // one.
    groups_.push_back({std::move(name), entries_.size(), 0});
    inGroup_ = true;
}

void EmailAddressList::EndGroup()
{
    // The group's record stays in groups_; later entries just stop being counted in it.
    inGroup_ = false;
}

std::string EmailAddressList::Format() const
{
    return JoinItems(*this, [](const EmailAddress& entry) { return entry.Format(); });
}

std::string EmailAddressList::FormatAddresses() const
{
    std::string joined;
    for (const EmailAddress& entry : entries_) {
        if (!joined.empty())
            joined += ',';
        joined += entry.GetAddress(false);
    }
    return joined;
}

void EmailAddressList::ForEach(const std::function<void(const EmailAddress&)>& callback) const
{
    for (const EmailAddress& entry : entries_)
        callback(entry);
}

void EmailAddressList::Visit(
    const std::function<void(const EmailAddress&)>& mailbox,
    const std::function<void(const std::string&, std::span<const EmailAddress>)>& group) const
{
    // With four entries and a group of first 1 and count 2, this reports entry 0, the group with
    // entries 1 and 2, then entry 3. A group without members is still reported, with an empty
    // span.
    std::size_t index = 0;
    for (const Group& item : groups_) {
        for (; index < item.first; ++index)
            mailbox(entries_[index]);
        group(item.name, std::span<const EmailAddress>(entries_).subspan(item.first, item.count));
        index = item.first + item.count;
    }
    for (; index < entries_.size(); ++index)
        mailbox(entries_[index]);
}
