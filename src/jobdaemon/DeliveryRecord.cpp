/*
 * Turns send results into journal bytes and back, without touching the file itself. Encoding lays
 * out the fields once; a marked record puts the mark before them and a checksum behind. Decoding
 * picks the marked or the plain reader by the first bytes, and both share one field parser and
 * report the outcome as a status. After damage, the search tries one mark after another until a
 * record's check matches. Nothing is kept between calls, so writer and reader agree only through
 * the sizes and offsets set here.
 */
#include "jobdaemon/DeliveryRecord.h"

#include "utility/time/TimeFormat.h"

#include <boost/crc.hpp>

#include <algorithm>
#include <type_traits>

namespace JobDaemon {

const std::string_view RecordMark("ZQKJ\x01\xA5\x5A\xF7", 8);

namespace {

// Two 8-byte ids, the 4-byte time length and the 4-byte state: 8 + 8 + 4 + 4 = 24.
constexpr std::size_t FieldBytes = 24; // everything of a plain record but the time text
constexpr std::size_t TimeLengthOffset = 16;
constexpr std::size_t CheckBytes = 4;
// "YYYYMMDDTHHMMSS" plus a fraction of at most nanoseconds, with room to spare.
constexpr std::uint32_t MaxTimeTextLength = 64;

// Shifting the unsigned value gives the same bytes on a machine of either byte order: a 32-bit 300
// (0x12C) becomes 2C 01 00 00.
template <typename Integer> void AppendLittleEndian(std::string& bytes, Integer value)
{
    using Unsigned = std::make_unsigned_t<Integer>;
    auto bits = static_cast<Unsigned>(value);
    for (std::size_t i = 0; i < sizeof(Integer); ++i)
        bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// Does not check bounds: the caller must know that `offset` plus the integer's size lies within
// `bytes`. Each byte passes through unsigned char first, because a negative char would be
// sign-extended and set all the bits above it.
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

std::uint32_t Checksum(std::string_view bytes)
{
    boost::crc_32_type crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

// The fields of a plain record at the start of `bytes`; `length` counts the fields only.
DecodedDeliveryRecord DecodeFields(std::string_view bytes)
{
    DecodedDeliveryRecord decoded;
    // The time length ends at byte 20. With fewer bytes `length` stays 0, which tells DecodeMarked
    // that the size of the record is not known.
    if (bytes.size() < TimeLengthOffset + 4)
        return decoded;
    auto timeLength = LoadLittleEndian<std::uint32_t>(bytes, TimeLengthOffset);
    // Tested before the size, because a damaged length of, say, 4,000,000,000 would otherwise pass
    // for a torn tail.
    if (timeLength > MaxTimeTextLength) {
        decoded.status = DecodedDeliveryRecord::BadLength;
        return decoded;
    }
    // Set before the test for missing bytes, so even a torn record reports its full size: 24 + 15
    // = 39 for the usual time text.
    decoded.length = FieldBytes + timeLength;
    if (bytes.size() < decoded.length)
        return decoded;

    DeliveryRecord& record = decoded.record;
    record.recipientId = LoadLittleEndian<std::int64_t>(bytes, 0);
    record.jobId = LoadLittleEndian<std::int64_t>(bytes, 8);
    std::string time(bytes.substr(TimeLengthOffset + 4, timeLength));
    record.time = ParseTime(time);
    record.state = LoadLittleEndian<std::int32_t>(bytes, TimeLengthOffset + 4 + timeLength);
    // The time is judged first, so a record with a bad time and an unknown state counts as
    // BadTime. In both cases `length` is valid and a reader can step over the record.
    if (time.find('T') == std::string::npos || record.time.is_special())
        decoded.status = DecodedDeliveryRecord::BadTime;
    else if (!IsKnownState(record.state))
        decoded.status = DecodedDeliveryRecord::UnknownState;
    else
        decoded.status = DecodedDeliveryRecord::Whole;
    return decoded;
}

DecodedDeliveryRecord DecodeMarked(std::string_view bytes)
{
    DecodedDeliveryRecord decoded;
    decoded.marked = true;
    if (bytes.size() < RecordMark.size())
        return decoded; // a torn mark
    std::string_view fields = bytes.substr(RecordMark.size());
    DecodedDeliveryRecord inner = DecodeFields(fields);
    // Without a usable inner length the place of the check is unknown. A torn record with a known
    // length goes on and is caught by the size test below.
    if (inner.status == DecodedDeliveryRecord::BadLength ||
        (inner.status == DecodedDeliveryRecord::Incomplete && inner.length == 0)) {
        decoded.status = inner.status;
        return decoded;
    }
    // With a 15-character time: 8 + 39 + 4 = 51.
    decoded.length = RecordMark.size() + inner.length + CheckBytes;
    if (bytes.size() < decoded.length)
        return decoded;
    // The check covers the fields but not the mark, and is compared before the inner status is
    // passed on. A marked BadTime or UnknownState therefore has a matching check.
    if (LoadLittleEndian<std::uint32_t>(fields, inner.length) !=
        Checksum(fields.substr(0, inner.length))) {
        decoded.status = DecodedDeliveryRecord::BadCheck;
        return decoded;
    }
    decoded.status = inner.status;
    decoded.record = inner.record;
    return decoded;
}

// Compares only as many bytes as there are, so a mark torn after three bytes still counts as one.
// Empty input would match too, which is why DecodeDeliveryRecord rules it out first.
bool StartsWithMark(std::string_view bytes)
{
    std::size_t compared = std::min(bytes.size(), RecordMark.size());
    return bytes.substr(0, compared) == RecordMark.substr(0, compared);
}

std::string EncodeFields(const DeliveryRecord& record)
{
    std::string time = FormatTimeDefault(record.time);
    std::string bytes;
    bytes.reserve(FieldBytes + time.size());
    AppendLittleEndian(bytes, record.recipientId);
    AppendLittleEndian(bytes, record.jobId);
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(time.size()));
    bytes += time;
    AppendLittleEndian(bytes, record.state);
    return bytes;
}

} // namespace

std::string EncodeDeliveryRecord(const DeliveryRecord& record)
{
    std::string fields = EncodeFields(record);
    std::string bytes(RecordMark);
    bytes += fields;
    AppendLittleEndian(bytes, Checksum(fields));
    return bytes;
}

std::string EncodePlainDeliveryRecord(const DeliveryRecord& record)
{
    return EncodeFields(record);
}

DecodedDeliveryRecord DecodeDeliveryRecord(std::string_view bytes)
{
    // A plain record starts with a recipient id, whose eighth byte never has the top bit set.
    if (!bytes.empty() && StartsWithMark(bytes))
        return DecodeMarked(bytes);
    return DecodeFields(bytes);
}

std::size_t FindNextSoundRecord(std::string_view bytes, std::size_t from, std::size_t before)
{
    // A failed search gives npos, which is never below `before`, so the loop ends even with the
    // default limit. The search resumes one byte further on, not behind the rejected record, whose
    // length may be damaged. `before` limits only where a record starts; it may end beyond.
    for (std::size_t at = bytes.find(RecordMark, from); at < before;
         at = bytes.find(RecordMark, at + 1)) {
        DecodedDeliveryRecord decoded = DecodeMarked(bytes.substr(at));
        // BadTime and UnknownState are accepted: the check matched, so the record's bounds can be
        // relied on even though its content is unusable.
        if (decoded.status != DecodedDeliveryRecord::Incomplete &&
            decoded.status != DecodedDeliveryRecord::BadLength &&
            decoded.status != DecodedDeliveryRecord::BadCheck)
            return at;
    }
    return std::string_view::npos;
}

} // namespace JobDaemon
