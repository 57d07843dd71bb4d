#include "senddaemon/RecipientRefusal.h"

#include <cstddef>

namespace SendDaemon {

namespace {

// The number of one to three digits at `position`, moving past it; -1 when none stands there.
int ReadStatusPart(std::string_view text, std::size_t& position)
{
    int number = 0;
    std::size_t digits = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' && digits < 4) {
        number = number * 10 + (text[position] - '0');
        ++position;
        ++digits;
    }
    return digits >= 1 && digits <= 3 ? number : -1;
}

struct Status {
    int statusClass = -1;
    int subject = -1;
    int detail = -1;
};

// The enhanced status code that follows the reply code and its separator ("550 5.1.1 ..." or
// "550-5.1.1 ..."); all -1 when there is none.
Status EnhancedStatusOf(std::string_view reply)
{
    if (reply.size() < 4 || (reply[3] != ' ' && reply[3] != '-'))
        return {};
    std::size_t position = 4;
    Status status;
    int* parts[] = {&status.statusClass, &status.subject, &status.detail};
    for (std::size_t index = 0; index < 3; ++index) {
        if (index > 0 && (position >= reply.size() || reply[position++] != '.'))
            return {};
        if ((*parts[index] = ReadStatusPart(reply, position)) < 0)
            return {};
    }
    if (position < reply.size() && reply[position] != ' ')
        return {};
    return status;
}

} // namespace

bool RefusesRecipientForGood(std::string_view reply)
{
    if (reply.size() < 3 || reply[0] != '5' || reply[1] < '0' || reply[1] > '9' || reply[2] < '0' ||
        reply[2] > '9')
        return false;
    const Status status = EnhancedStatusOf(reply);
    if (status.statusClass != 5)
        return false;
    if (status.subject == 1)
        return status.detail == 1 || status.detail == 2 || status.detail == 3 || status.detail == 6 ||
               status.detail == 10;
    return status.subject == 2 && status.detail == 1;
}

} // namespace SendDaemon
