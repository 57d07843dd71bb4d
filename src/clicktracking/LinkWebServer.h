// The client of the click-tracking web service: it registers a link the service does not know
// yet, or sends a known link's current URL and fetches its click count. A reply counts only when
// it starts with "OK"; any other reply, or a failed request, is thrown as the user-facing error
// with the reply's text.
#pragma once

#include "clicktracking/LinkTracker.h"

#include "utility/process/UrlDownload.h"

#include <functional>
#include <string>

namespace LinkTracker {

class LinkWebServer final : public CLinkTracker::IRemoteRepository {
public:
    // `serviceAddress`: the service's full address ("https://host/track.php"); `advance` is
    // called once after each link synchronised, to move the caller's progress on.
    LinkWebServer(std::string serviceAddress, std::function<void()> advance,
                  DownloadTimeouts timeouts = DefaultTimeouts());

    // Register when the link has no remote id, else update and fetch the statistics. The result
    // is the link with the new remote id or clicks.
    CLink Synchronize(const CLink& link) override;

    // The reply's body, or "Error communicating with remote server." when the request fails or
    // the status is not 2xx (the reason goes to the log). The certificate of an https service is
    // checked.
    std::string HttpGet(const std::string& url) const;

    static DownloadTimeouts DefaultTimeouts();

private:
    std::string Request(const std::string& query) const;

    std::string serviceAddress_;
    std::function<void()> advance_;
    DownloadTimeouts timeouts_;
};

// The parts of the protocol, apart for testing.
namespace Protocol {
// "BASE64" and the URL's Base64 (an LF after each 72 characters), percent-encoded.
std::string EncodedUrl(const std::string& url);
// Every byte but letters, digits and "-._~" as "%XX".
std::string PercentEncode(std::string_view text);
// The payload of an accepted reply trimmed; throws the whole reply when it is not a remote id
// (letters, digits, "-" and "_" only).
std::string RemoteIdFromReply(const std::string& reply);
// Leading whitespace skipped, then the digits up to the first other character; 0 for none.
std::int32_t ClicksFromPayload(std::string_view payload);
} // namespace Protocol

} // namespace LinkTracker
