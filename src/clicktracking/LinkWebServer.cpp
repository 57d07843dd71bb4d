#include "clicktracking/LinkWebServer.h"

#include "mime/TransferEncodings.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/PrintableText.h"

#include <limits>

namespace LinkTracker {

namespace {

constexpr const char* kAgent = "QuellanClickTracking";
constexpr const char* kTransportError = "Error communicating with remote server.";

// A refused reply is shown to the person, but only this much of it: the service's own message is
// a line, and a page sent instead need not fill the error box.
constexpr std::size_t kShownReplyLength = 300;

bool Accepted(const std::string& reply)
{
    return reply.starts_with("OK");
}

bool IsWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhitespace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The reply as an error text: blanks at its ends dropped, only printable characters (the rest as
// "\xNN": a service cannot steer the terminal or the box with control bytes), cut to its start.
std::string ShownReply(std::string_view reply)
{
    return PrintableLine(Trimmed(reply), kShownReplyLength);
}

bool IsRemoteId(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

namespace Protocol {

std::string PercentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

std::string EncodedUrl(const std::string& url)
{
    return PercentEncode("BASE64" + Base64Encode(std::string_view(url)));
}

std::string RemoteIdFromReply(const std::string& reply)
{
    std::string_view id = Trimmed(std::string_view(reply).substr(2));
    if (!IsRemoteId(id))
        ThrowZqkException(ShownReply(reply), 0);
    return std::string(id);
}

std::int32_t ClicksFromPayload(std::string_view payload)
{
    while (!payload.empty() && IsWhitespace(payload.front()))
        payload.remove_prefix(1);
    std::int64_t clicks = 0;
    for (char c : payload) {
        if (c < '0' || c > '9')
            break;
        clicks = std::min<std::int64_t>(clicks * 10 + (c - '0'),
                                        std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(clicks);
}

} // namespace Protocol

LinkWebServer::LinkWebServer(std::string serviceAddress, std::function<void()> advance,
                             DownloadTimeouts timeouts)
    : serviceAddress_(std::move(serviceAddress)), advance_(std::move(advance)),
      timeouts_(timeouts)
{
}

DownloadTimeouts LinkWebServer::DefaultTimeouts()
{
    return {std::chrono::seconds(15), std::chrono::seconds(30), std::chrono::seconds(60)};
}

std::string LinkWebServer::HttpGet(const std::string& url) const
{
    std::string reply;
    if (!DownloadUrlToString(kAgent, url, reply, timeouts_)) {
        const std::string reason = GetLastErrorMessage();
        WriteLog(LogLevel::Warning, "The click-tracking service did not answer: %s",
                 reason.c_str());
        // The person learns why the service's answer was dropped: "... The answer is larger ...".
        std::string tooLarge = AnswerTooLargeText(timeouts_);
        if (reason.ends_with(tooLarge)) {
            tooLarge[0] = 'T';
            return std::string(kTransportError) + " " + tooLarge;
        }
        return kTransportError;
    }
    // Text ends at a zero byte, as a reply to show the user must.
    return reply.substr(0, reply.find('\0'));
}

std::string LinkWebServer::Request(const std::string& query) const
{
    std::string reply = HttpGet(serviceAddress_ + query);
    if (!Accepted(reply))
        ThrowZqkException(ShownReply(reply), 0);
    return reply;
}

CLink LinkWebServer::Synchronize(const CLink& link)
{
    if (serviceAddress_.empty())
        ThrowZqkException("No address of the click-tracking service is set, so the links cannot "
                          "be registered or their clicks counted.",
                          0);
    CLink synchronized = link;
    std::string url = Protocol::EncodedUrl(link.GetUrl());
    if (link.GetRemoteId().empty()) {
        synchronized.SetRemoteId(Protocol::RemoteIdFromReply(Request("?u=" + url)));
        synchronized.SetClicks(0);
    } else {
        std::string id = Protocol::PercentEncode(link.GetRemoteId());
        Request("?u=" + url + "&i=" + id);
        std::string reply = Request("?s=on&i=" + id);
        synchronized.SetClicks(Protocol::ClicksFromPayload(std::string_view(reply).substr(2)));
    }
    if (advance_)
        advance_();
    return synchronized;
}

} // namespace LinkTracker
