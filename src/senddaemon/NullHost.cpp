#include "senddaemon/NullHost.h"

#include "utility/text/AsciiCase.h"
#include "utility/address/EmailAddressList.h"

namespace SendDaemon {

bool IsNullHostDelivery(std::string_view recipients)
{
    // Only a delivery with nothing but null-host recipients is skipped: a real recipient beside
    // them must still receive the message.
    bool any = false;
    for (const EmailAddress& entry : EmailAddressList(recipients)) {
        std::string address = entry.GetAddress();
        if (address.empty())
            continue;
        if (ToLowerAscii(entry.GetDomain()) != kNullHostName)
            return false;
        any = true;
    }
    return any;
}

} // namespace SendDaemon
