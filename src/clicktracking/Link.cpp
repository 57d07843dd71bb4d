/*
 * Turns a tracked link into an object stream's values and back, with its two counts stored as
 * decimal text. ReadStoredNumber is the one rule for those texts: Load reaches it through
 * StoredNumber, which turns a refusal into an exception, while other readers can test the empty
 * result themselves.
 */
#include "clicktracking/Link.h"

#include "clicktracking/LinkCollection.h"

#include "utility/runtime/ZqkException.h"

#include <charconv>

namespace LinkTracker {

namespace {

ObjectStream::CStreamableObjectTypeInfoImpl<CLink> linkTypeInfo("LinkTracker-Link");

std::int32_t StoredNumber(const std::string& text)
{
    const std::optional<std::int32_t> number = ReadStoredNumber(text);
    if (!number)
        ThrowZqkException(kLoadErrorText, 0);
    return *number;
}

} // namespace

std::optional<std::int32_t> ReadStoredNumber(std::string_view text)
{
    std::size_t digitsAt = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool wellFormed = text.size() > digitsAt &&
                      text.find_first_not_of("0123456789", digitsAt) == std::string_view::npos;
    std::int32_t number = 0;
    // An empty text fails the first test, so text[0] is not read for it. from_chars takes a minus
    // but no plus, hence the skip: "+7" gives 7, "-" has no digit, and "2147483648" is out of
    // range, so both give none.
    if (!wellFormed ||
        std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), number)
                .ec != std::errc())
        return std::nullopt;
    return number;
}

CLink::CLink(std::string id, std::string url, std::int32_t impressions, std::int32_t clicks)
    : id_(std::move(id)), url_(std::move(url)), impressions_(impressions), clicks_(clicks)
{
}

bool CLink::GetTypeInfo(ObjectStream::IStreamableObjectTypeInfo*& typeInfo) const
{
    typeInfo = &linkTypeInfo;
    return true;
}

bool CLink::Save(ObjectStream::IObjectStream& stream) const
{
    // The names and their order match Load; the first failed write ends the chain.
    return stream.BeginObjectSave() && stream.WriteValue("id", id_) &&
           stream.WriteValue("url", url_) &&
           stream.WriteValue("impressions", std::to_string(impressions_)) &&
           stream.WriteValue("clicks", std::to_string(clicks_)) &&
           stream.WriteValue("remote-id", remoteId_) && stream.EndObjectSave();
}

bool CLink::Load(ObjectStream::IObjectStream& stream)
{
    std::string impressions;
    std::string clicks;
    bool loaded = stream.BeginObjectLoad() && stream.ReadValue("id", id_) &&
                  stream.ReadValue("url", url_) && stream.ReadValue("impressions", impressions) &&
                  stream.ReadValue("clicks", clicks) && stream.ReadValue("remote-id", remoteId_) &&
                  stream.EndObjectLoad();
    // The texts went straight into the members, so a failed load can leave the link partly
    // overwritten.
    if (!loaded)
        return false;
    impressions_ = StoredNumber(impressions);
    clicks_ = StoredNumber(clicks);
    return true;
}

} // namespace LinkTracker
