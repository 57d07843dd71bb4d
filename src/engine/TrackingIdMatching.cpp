/*
 * Takes bracketed digit tokens out of a text and looks them up in a collection of tracking ids.
 * The overloads without a collection fetch the registry's and pass it to the overload that takes
 * one. Both yes/no questions then run through AnyTokenRecordedFor and differ only in the member
 * function they hand it, while the recipient lookup walks the tokens itself.
 */
#include "engine/TrackingIdMatching.h"

#include "engine/EngineRegistry.h"

#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/TextChecks.h"

#include <algorithm>

namespace {

DataLayer::CTrackingIds StoredTrackingIds()
{
    return EngineRegistry::Instance().GetTrackingIds();
}

// The tokens of the text that can name a stored id. An empty token names none: it would match
// a record whose id was never written (a kill between append and write).
std::vector<std::string> IdTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    ParseTrackingIdTokens(text, tokens);
    std::erase(tokens, std::string());
    return tokens;
}

using AddressSearch = bool (DataLayer::CTrackingIds::*)(const std::string& id,
                                                        const std::string& address) const;

// A token of the text is recorded for the address by the search, or recorded at all while the
// setting says to ignore addresses.
bool AnyTokenRecordedFor(const DataLayer::CTrackingIds& ids, const std::string& address,
                         std::string_view text, AddressSearch search)
{
    // Read once per call, so the same choice holds for every token of the text.
    const bool anyAddress = GetSettingInt(Settings::Service::IgnoreTrackingEmail) != 0;
    std::vector<std::string> tokens = IdTokens(text);
    // The first match ends the search. A text without usable tokens gives false even while
    // addresses are ignored.
    return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
        return anyAddress ? ids.Contains(token) : (ids.*search)(token, address);
    });
}

} // namespace

bool ParseTrackingIdTokens(std::string_view text, std::vector<std::string>& tokens)
{
    bool found = false;
    std::size_t open = text.find('[');
    while (open != std::string_view::npos) {
        std::size_t close = text.find(']', open);
        // With no "]" after this "[", no later "[" can be closed either, so the scan ends.
        if (close == std::string_view::npos)
            break;
        std::string token(text.substr(open + 1, close - open - 1));
        std::erase_if(token, [](char c) { return c == ' ' || c == '\t'; });
        if (IsAllDigits(token)) {
            tokens.push_back(std::move(token));
            found = true;
        }
        // Resumes just past this "[", not past its "]": in "[a [12]" the first round takes "a
        // [12", which is not all digits, and the second round starts at the inner "[" and finds
        // "12".
        open = text.find('[', open + 1);
    }
    return found;
}

bool IsReplyToTrackedMessage(const std::string& address, std::string_view text)
{
    return IsReplyToTrackedMessage(StoredTrackingIds(), address, text);
}

bool IsReplyToTrackedMessage(const DataLayer::CTrackingIds& ids, const std::string& address,
                             std::string_view text)
{
    return AnyTokenRecordedFor(ids, address, text, &DataLayer::CTrackingIds::FindByIdAndRecipient);
}

bool IsTrackedMessage(const std::string& address, std::string_view text)
{
    return IsTrackedMessage(StoredTrackingIds(), address, text);
}

bool IsTrackedMessage(const DataLayer::CTrackingIds& ids, const std::string& address,
                      std::string_view text)
{
    return AnyTokenRecordedFor(ids, address, text, &DataLayer::CTrackingIds::FindByIdAndSender);
}

std::string LookupTrackingIdValue(std::string_view text)
{
    return LookupTrackingIdValue(StoredTrackingIds(), text);
}

std::string LookupTrackingIdValue(const DataLayer::CTrackingIds& ids, std::string_view text)
{
    for (const std::string& token : IdTokens(text)) {
        // An id without a recipient does not end the lookup; the next token still gets its turn.
        std::string recipient = ids.GetRecipientById(token);
        if (!recipient.empty())
            return recipient;
    }
    return "";
}
