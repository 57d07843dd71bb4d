// A tracked link: a named URL that messages refer to through the merge field "LINK: <name>",
// the id the click-tracking service gave it, and the clicks the service last reported.
#pragma once

#include "clicktracking/ObjectStream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LinkTracker {

class CLink final : public ObjectStream::IStreamableObject {
public:
    CLink() = default;
    CLink(std::string id, std::string url, std::int32_t impressions, std::int32_t clicks);

    const std::string& GetId() const { return id_; }
    const std::string& GetUrl() const { return url_; }
    const std::string& GetRemoteId() const { return remoteId_; }
    std::int32_t GetImpressions() const { return impressions_; }
    std::int32_t GetClicks() const { return clicks_; }
    void SetId(std::string id) { id_ = std::move(id); }
    void SetUrl(std::string url) { url_ = std::move(url); }
    void SetRemoteId(std::string remoteId) { remoteId_ = std::move(remoteId); }
    void SetClicks(std::int32_t clicks) { clicks_ = clicks; }

    bool GetTypeInfo(ObjectStream::IStreamableObjectTypeInfo*& typeInfo) const override;
    // Throws "Error loading click tracking data" when a number does not convert.
    bool Load(ObjectStream::IObjectStream& stream) override;
    bool Save(ObjectStream::IObjectStream& stream) const override;

    bool operator==(const CLink& other) const
    {
        return id_ == other.id_ && url_ == other.url_ && remoteId_ == other.remoteId_ &&
               impressions_ == other.impressions_ && clicks_ == other.clicks_;
    }

private:
    std::string id_;
    std::string url_;
    std::string remoteId_;
    std::int32_t impressions_ = 0;
    std::int32_t clicks_ = 0;
};

// A number as the file stores it: an optional sign and decimal digits only, within 32 bits; none
// for anything else, which is a damaged file.
std::optional<std::int32_t> ReadStoredNumber(std::string_view text);

} // namespace LinkTracker
