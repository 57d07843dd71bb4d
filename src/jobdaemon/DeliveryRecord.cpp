#include "jobdaemon/DeliveryRecord.h"

#include "utility/time/TimeFormat.h"

#include <type_traits>

namespace JobDaemon {

namespace {

constexpr std::size_t FixedBytes = 24; // everything but the time text
constexpr std::size_t TimeLengthOffset = 16;
// "YYYYMMDDTHHMMSS" plus a fraction of at most nanoseconds, with room to spare.
constexpr std::uint32_t MaxTimeTextLength = 64;

template <typename Integer> void AppendLittleEndian(std::string& bytes, Integer value)
{
    using Unsigned = std::make_unsigned_t<Integer>;
    auto bits = static_cast<Unsigned>(value);
    for (std::size_t i = 0; i < sizeof(Integer); ++i)
        bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

template <typename Integer> Integer LoadLittleEndian(std::string_view bytes, std::size_t offset)
{
    using Unsigned = std::make_unsigned_t<Integer>;
    Unsigned bits = 0;
    for (std::size_t i = 0; i < sizeof(Integer); ++i)
        bits |= static_cast<Unsigned>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<Integer>(bits);
}

bool IsKnownState(std::int32_t state)
{
    return state == DeliveryRecord::GaveUp || state == DeliveryRecord::Sent ||
           state == DeliveryRecord::WillRetry;
}

} // namespace

std::string EncodeDeliveryRecord(const DeliveryRecord& record)
{
    std::string time = FormatTimeDefault(record.time);
    std::string bytes;
    bytes.reserve(FixedBytes + time.size());
    AppendLittleEndian(bytes, record.recipientId);
    AppendLittleEndian(bytes, record.jobId);
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(time.size()));
    bytes += time;
    AppendLittleEndian(bytes, record.state);
    return bytes;
}

DecodedDeliveryRecord DecodeDeliveryRecord(std::string_view bytes)
{
    DecodedDeliveryRecord decoded;
    if (bytes.size() < TimeLengthOffset + 4)
        return decoded;
    auto timeLength = LoadLittleEndian<std::uint32_t>(bytes, TimeLengthOffset);
    if (timeLength > MaxTimeTextLength) {
        decoded.status = DecodedDeliveryRecord::BadLength;
        return decoded;
    }
    decoded.length = FixedBytes + timeLength;
    if (bytes.size() < decoded.length)
        return decoded;

    DeliveryRecord& record = decoded.record;
    record.recipientId = LoadLittleEndian<std::int64_t>(bytes, 0);
    record.jobId = LoadLittleEndian<std::int64_t>(bytes, 8);
    std::string time(bytes.substr(TimeLengthOffset + 4, timeLength));
    record.time = ParseTime(time);
    record.state = LoadLittleEndian<std::int32_t>(bytes, TimeLengthOffset + 4 + timeLength);
    if (time.find('T') == std::string::npos || record.time.is_special())
        decoded.status = DecodedDeliveryRecord::BadTime;
    else if (!IsKnownState(record.state))
        decoded.status = DecodedDeliveryRecord::UnknownState;
    else
        decoded.status = DecodedDeliveryRecord::Whole;
    return decoded;
}

} // namespace JobDaemon
