// One send result of a job recipient as the delivery audit file keeps it, and its byte layout in
// that file: recipient id (int64), job id (int64), n (uint32), n bytes of time text in the ISO
// basic form ("20120919T140322", no terminating zero), state (int32); all little-endian, no
// header or padding, so a record takes n + 24 bytes (39 with the usual 15-character time).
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

std::string EncodeDeliveryRecord(const DeliveryRecord& record);

// What the bytes at the start of a journal piece hold.
struct DecodedDeliveryRecord {
    enum Status {
        Whole,        // a record; `length` bytes long
        Incomplete,   // the bytes end inside a record: a torn tail
        BadLength,    // a time length no writer makes: nothing after it can be found
        BadTime,      // `length` bytes whose time text is not a date-time
        UnknownState, // `length` bytes whose state is none of the three
    };

    Status status = Incomplete;
    std::size_t length = 0;
    DeliveryRecord record;
};

DecodedDeliveryRecord DecodeDeliveryRecord(std::string_view bytes);

} // namespace JobDaemon
