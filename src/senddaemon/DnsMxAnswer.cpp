#include "senddaemon/DnsMxAnswer.h"

#include "utility/runtime/LastError.h"

#include <ares.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace SendDaemon {

namespace {

constexpr std::size_t kHeaderSize = 12;

std::size_t AnswerRecordCount(const unsigned char* answer)
{
    return static_cast<std::size_t>(answer[6]) << 8 | answer[7];
}

struct MxHost {
    unsigned short preference;
    std::string name;
};

} // namespace

bool ReadMxAnswer(const unsigned char* answer, std::size_t length, const std::string& domain,
                  std::vector<std::string>& hosts)
{
    if (!answer || length < kHeaderSize || length > INT_MAX) {
        SetLastErrorMessage("The DNS server sent an unreadable answer for \"%s\"", domain.c_str());
        return false;
    }
    if (AnswerRecordCount(answer) == 0) {
        SetLastErrorMessage("No MX records found");
        return false;
    }
    ares_mx_reply* replies = nullptr;
    int status = ares_parse_mx_reply(answer, static_cast<int>(length), &replies);
    std::unique_ptr<ares_mx_reply, decltype(&ares_free_data)> guard(replies, &ares_free_data);
    if (status == ARES_ENODATA)
        return true; // records of other types only
    if (status != ARES_SUCCESS) {
        SetLastErrorMessage("The DNS server sent an unreadable answer for \"%s\": %s",
                            domain.c_str(), ares_strerror(status));
        return false;
    }
    std::vector<MxHost> found;
    for (const ares_mx_reply* reply = replies; reply; reply = reply->next)
        found.push_back({reply->priority, reply->host ? reply->host : ""});
    // A null MX (the root as exchange) says the domain takes no mail at all; trying its other
    // hosts or the domain itself would only hand the message to someone who must refuse it.
    if (std::any_of(found.begin(), found.end(),
                    [](const MxHost& host) { return host.name.empty() || host.name == "."; })) {
        SetLastErrorMessage("The domain \"%s\" accepts no mail (null MX record)", domain.c_str());
        return false;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const MxHost& a, const MxHost& b) { return a.preference < b.preference; });
    for (auto& host : found)
        hosts.push_back(std::move(host.name));
    return true;
}

} // namespace SendDaemon
