#include "datalayer/CAddressesInMem.h"

#include "utility/address/EmailAddressList.h"

namespace DataLayer {

CAddressesInMem::CAddressesInMem(const std::string& addressList)
{
    for (const EmailAddress& address : EmailAddressList(addressList)) {
        std::string bare = address.GetAddress();
        std::size_t first = bare.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        entries_.push_back(bare.substr(first, bare.find_last_not_of(' ') - first + 1));
    }
}

std::string CAddressesInMem::ToText() const
{
    std::string text;
    for (const std::string& entry : entries_) {
        if (!text.empty())
            text += ';';
        text += entry;
    }
    return text;
}

} // namespace DataLayer
