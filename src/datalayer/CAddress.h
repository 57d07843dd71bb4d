// The one-column records of the address lists that rules keep in their side files: one e-mail
// address (or address pattern) per record, in list order.
#pragma once

#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"

#include <string>

namespace DataLayer {

class CAddress : public CSSItem {
public:
    static constexpr int maxAddressLength = 128;

    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors();

    std::string GetAddress() const { return GetField(1); }
    void SetAddress(const std::string& address) { SetField(1, address); }
    // The address emptied.
    void Reset() { SetAddress({}); }
};

using CAddresses = CSSArray<CAddress>;

} // namespace DataLayer
