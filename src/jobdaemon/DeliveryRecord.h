// One send result of a job recipient as the delivery audit file keeps it, and its byte layout in
// that file, all little-endian, no header or padding:
//   mark (8 bytes, RecordMark), recipient id (int64), job id (int64), n (uint32), n bytes of time
//   text in the ISO basic form ("20120919T140322", no terminating zero), state (int32), CRC-32
//   of the bytes from the recipient id to the state (uint32):
// n + 36 bytes (51 with the usual 15-character time). The mark lets a reader find the next
// record after damaged bytes, and the check tells a record from bytes that only look like one.
//
// Files written before records had a mark and a check hold plain records (n + 24 bytes, the
// same fields without mark and check); they are still read. A plain record starts with a
// recipient id, which is never negative, while the mark's eighth byte has its top bit set, so
// the two never mix up.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace JobDaemon {

struct DeliveryRecord {
    enum State : std::int32_t {
        GaveUp = 0, // the last allowed attempt failed
        Sent = 1,
        WillRetry = 2, // failed, another attempt follows
    };

    std::int64_t recipientId = 0;
    std::int64_t jobId = 0;
    boost::posix_time::ptime time; // local time, whole seconds
    std::int32_t state = Sent;

    bool operator==(const DeliveryRecord&) const = default;
};

extern const std::string_view RecordMark;

// A marked and checked record.
std::string EncodeDeliveryRecord(const DeliveryRecord& record);
// A record as files written before the mark and check hold it.
std::string EncodePlainDeliveryRecord(const DeliveryRecord& record);

// What the bytes at the start of a journal piece hold.
struct DecodedDeliveryRecord {
    enum Status {
        Whole,        // a record; `length` bytes long
        Incomplete,   // the bytes end inside a record: a torn tail
        BadLength,    // a time length no writer makes: where the next record starts is unknown
        BadCheck,     // a marked record whose check does not match: where it ends is unknown
        BadTime,      // `length` bytes whose time text is not a date-time
        UnknownState, // `length` bytes whose state is none of the three
    };

    Status status = Incomplete;
    std::size_t length = 0;
    bool marked = false;
    DeliveryRecord record;
};

// Marked or plain, by the first bytes.
DecodedDeliveryRecord DecodeDeliveryRecord(std::string_view bytes);
// The offset of the first marked record with a sound check that starts at or after `from` and
// before `before`; npos when there is none.
std::size_t FindNextSoundRecord(std::string_view bytes, std::size_t from,
                                std::size_t before = std::string_view::npos);

} // namespace JobDaemon
