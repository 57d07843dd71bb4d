// "SMI.DAT", the store of tracking ids: one record per id that an outgoing message carries at the
// end of its subject, with the recipient and sender of that message and the time the id was
// made, so that a later reply quoting the id can be related to the message. The engine's context
// keeps the store open; the id assignment works on copies of the collection, which share its
// table.
//
// Times are seconds since 1970-01-01 UTC, stored as decimal text of 64 bits: records of older
// versions, which wrote 32-bit values, read the same.
#pragma once

#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace DataLayer {

class CTrackingId : public CSSItem {
public:
    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors();
    // The starting values of an appended record: no id or addresses, made now.
    void Reset();

    // Column 1 the id, column 2 the recipient, column 4 the sender (GetField1 and so on).
    void SetCreated(std::int64_t time);
    // The leading decimal number of the stored time; 0 when there is none.
    std::int64_t GetCreated() const;
    // More than `timeoutSeconds` have passed since the record was made.
    bool IsExpired(std::int64_t timeoutSeconds, std::int64_t now = std::time(nullptr)) const;
};

class CTrackingIds : public CSSArray<CTrackingId> {
public:
    // Opens the file; raises "Error opening file \"<path>\"" after 5 seconds.
    CTrackingIds(const std::filesystem::path& path, bool readOnly, ITemplateStore* templateStore);
    CTrackingIds(const CTrackingIds& other) = default;
    CTrackingIds& operator=(const CTrackingIds& other) = default;

    // Opens the collection's table again, writable, created when missing; raises
    // "Error opening tracking ids database." when it cannot.
    void Open(const std::filesystem::path& path);
    void Close();

    // Each search runs under the store mutex over the live records in index order and stops at
    // the first match. Ids compare byte for byte, addresses without regard to letter case.
    bool Contains(const std::string& id) const;
    bool FindByIdAndRecipient(const std::string& id, const std::string& address) const;
    bool FindByIdAndSender(const std::string& id, const std::string& address) const;
    // The recipient of the first live record of the id; "" when there is none.
    std::string GetRecipientById(const std::string& id) const;
};

} // namespace DataLayer
