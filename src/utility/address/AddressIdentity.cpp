#include "utility/address/AddressIdentity.h"

#include "utility/address/AsciiDomain.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/Utf8.h"

#include <optional>

std::string AddressIdentity(std::string_view address)
{
    // An ASCII domain's ASCII form is itself, "xn--" labels included: lower case alone.
    if (IsAsciiText(address))
        return ToLowerAscii(address);
    const std::size_t at = address.rfind('@');
    if (at != std::string_view::npos) {
        if (const std::optional<std::string> domain = ToAsciiDomain(address.substr(at + 1)))
            return ToLowerAscii(address.substr(0, at + 1)) + ToLowerAscii(*domain);
    }
    return ToLowerAscii(address);
}
