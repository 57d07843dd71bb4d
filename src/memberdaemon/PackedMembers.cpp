/*
 * Turns member values into a compact byte string and back. Add packs a record into the scratch
 * buffer, then appends its length and its bytes to the store; the position it returns is where the
 * length begins. Reading starts at that position: At finds the record's bytes, and a Reader takes
 * the values from them strictly in the order Add wrote them. Nothing in the bytes names a field,
 * so the two orders must change together.
 */
#include "memberdaemon/PackedMembers.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <stdexcept>
#include <string_view>

namespace MemberDaemon {

namespace {

namespace pt = boost::posix_time;

const pt::ptime& Epoch()
{
    static const pt::ptime epoch(boost::gregorian::date(1970, 1, 1));
    return epoch;
}

// Seven bits go into each byte, so 64 bits need ten.
constexpr std::size_t maxVarintBytes = 10;

// The packed form: the e-mail first (so that it reads without the rest), then the other texts,
// flags and numbers as variable-length integers, times as a kind and their ticks since 1970.
class Writer {
public:
    // Starts over, writing into the given buffer (kept by the caller so that its capacity stays).
    explicit Writer(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }
    // Low seven bits first, with the high bit set while more follow: 300 becomes the bytes AC 02,
    // and anything below 128 takes one byte.
    void Varint(std::uint64_t value)
    {
        while (value >= 0x80) {
            bytes_ += static_cast<char>(value | 0x80);
            value >>= 7;
        }
        bytes_ += static_cast<char>(value);
    }
    void Text(std::string_view text)
    {
        Varint(text.size());
        bytes_ += text;
    }
    // The special values have no tick count to store, so a kind is written first and ticks follow
    // only for kind 3.
    void Time(const pt::ptime& time)
    {
        if (time.is_not_a_date_time()) {
            Varint(0);
        } else if (time.is_pos_infinity()) {
            Varint(1);
        } else if (time.is_neg_infinity()) {
            Varint(2);
        } else {
            Varint(3);
            std::int64_t ticks = (time - Epoch()).ticks();
            // Zigzag: the sign moves to the lowest bit, so 0, -1, 1, -2 become 0, 1, 2, 3. Times
            // shortly before 1970 would otherwise take all ten bytes.
            Varint(static_cast<std::uint64_t>(ticks) << 1 ^ static_cast<std::uint64_t>(ticks >> 63));
        }
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string& bytes_;
};

class Reader {
public:
    // No end is kept or checked here: the bytes must be a whole record, whose length At has
    // compared with what the store returned.
    explicit Reader(const char* bytes) : at_(bytes) {}
    std::uint64_t Varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            auto byte = static_cast<unsigned char>(*at_++);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (byte < 0x80)
                return value;
        }
    }
    // A view into the bytes, not a copy; it lasts only as long as they do.
    std::string_view Text()
    {
        auto length = static_cast<std::size_t>(Varint());
        std::string_view text(at_, length);
        at_ += length;
        return text;
    }
    pt::ptime Time()
    {
        switch (Varint()) {
        case 0:
            return pt::ptime(pt::not_a_date_time);
        case 1:
            return pt::ptime(pt::pos_infin);
        case 2:
            return pt::ptime(pt::neg_infin);
        default: {
            std::uint64_t zigzag = Varint();
            // Undoes the zigzag: the right-hand side is 0 for an even number and all ones for an
            // odd one, so 3 gives 1 with every bit flipped, which is -2.
            auto ticks = static_cast<std::int64_t>(zigzag >> 1 ^ (~(zigzag & 1) + 1));
            return Epoch() + pt::time_duration(0, 0, 0, ticks);
        }
        }
    }

private:
    const char* at_;
};

} // namespace

PackedMembers::Position PackedMembers::Add(const MemberRecord& record,
                                           const std::string& usualOwnerId)
{
    ViewMemberRecord(record, recordValues_);
    return Add(recordValues_, usualOwnerId);
}

PackedMembers::Position PackedMembers::Add(const MemberValues& values,
                                           std::string_view usualOwnerId)
{
    const bool usualOwner = values.ownerId == usualOwnerId;
    Writer writer(scratch_);
    writer.Text(values.email);
    writer.Text(values.firstName);
    writer.Text(values.middleName);
    writer.Text(values.lastName);
    writer.Text(values.notes);
    writer.Text(values.currentFollowUpId);
    writer.Text(values.optInHeaders);
    writer.Text(values.lastSentFollowUpId);
    writer.Time(values.lastReplyAt);
    writer.Time(values.subscribedAt);
    writer.Time(values.currentFollowUpAt);
    writer.Time(values.lastSentFollowUpAt);
    // Going through 32 bits keeps a negative status at five bytes instead of ten; the cast to a
    // signed 32-bit number in Read restores the sign.
    writer.Varint(static_cast<std::uint32_t>(values.currentFollowUpStatus));
    // Bit 8 says that an owner id follows. An active, modified member of the usual owner gets 1 +
    // 4 = 5, and Read must then be given the same usual owner id, as the bytes hold none.
    writer.Varint((values.active ? 1u : 0u) | (values.followUpStopped ? 2u : 0u) |
                  (values.modified ? 4u : 0u) | (usualOwner ? 0u : 8u));
    if (!usualOwner)
        writer.Text(values.ownerId);
    writer.Varint(values.customFields.size());
    for (const auto& [name, value] : values.customFields) {
        writer.Text(name);
        writer.Text(value);
    }

    std::string lengthBytes;
    Writer length(lengthBytes);
    length.Varint(writer.Bytes().size());
    // Checked before the first append, so a refusal leaves the store unchanged. The limit also
    // keeps positions below the two highest 32-bit values.
    if (bytes_.Size() + length.Bytes().size() + writer.Bytes().size() > kMaxBytes)
        throw std::length_error("Too many members wait to be saved: confirm the list's window "
                                "with OK before adding more.");
    const Position position = static_cast<Position>(bytes_.Append(length.Bytes()));
    bytes_.Append(writer.Bytes());
    return position;
}

void PackedMembers::Read(Position position, std::string_view usualOwnerId,
                         MemberValues& values) const
{
    Reader reader(At(position).data());
    values.email = reader.Text();
    values.firstName = reader.Text();
    values.middleName = reader.Text();
    values.lastName = reader.Text();
    values.notes = reader.Text();
    values.currentFollowUpId = reader.Text();
    values.optInHeaders = reader.Text();
    values.lastSentFollowUpId = reader.Text();
    values.lastReplyAt = reader.Time();
    values.subscribedAt = reader.Time();
    values.currentFollowUpAt = reader.Time();
    values.lastSentFollowUpAt = reader.Time();
    values.currentFollowUpStatus = static_cast<std::int32_t>(reader.Varint());
    const std::uint64_t flags = reader.Varint();
    values.active = flags & 1;
    values.followUpStopped = flags & 2;
    values.modified = flags & 4;
    // The usual owner id is the caller's own string, which must live as long as the values are
    // used.
    values.ownerId = (flags & 8) ? reader.Text() : usualOwnerId;
    values.customFields.clear();
    for (std::uint64_t count = reader.Varint(); count > 0; --count) {
        // Read in a statement of its own: the order in which two arguments of one call are
        // evaluated is not fixed, and name and value could change places.
        const std::string_view name = reader.Text();
        values.customFields.emplace_back(name, reader.Text());
    }
}

std::unique_ptr<MemberRecord> PackedMembers::Unpack(Position position,
                                                    const std::string& usualOwnerId) const
{
    // The shared buffer is overwritten by each call, so calls on one object must not overlap,
    // although the method is const.
    Read(position, usualOwnerId, unpacked_);
    return MakeMemberRecord(unpacked_);
}

std::string PackedMembers::Email(Position position) const
{
    return std::string(Reader(At(position).data()).Text());
}

void PackedMembers::Clear()
{
    bytes_.Clear();
}

std::string_view PackedMembers::At(Position position) const
{
    // Near the end of the store fewer than ten bytes may come back, which is why the loop stops at
    // the size of the head.
    const std::string_view head = bytes_.Read(position, maxVarintBytes);
    std::uint64_t length = 0;
    std::size_t headBytes = 0;
    for (int shift = 0; headBytes < head.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(head[headBytes++]);
        length |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            break;
    }
    // The length and its byte count are already taken out, so it does not matter that this read
    // may end the view of the head. With the length bytes AC 02 at position 0, it reads 300 bytes
    // from position 2.
    const std::string_view record =
        bytes_.Read(position + headBytes, static_cast<std::size_t>(length));
    if (record.size() != length)
        throw std::runtime_error("A pending member's packed record is cut short.");
    return record;
}

} // namespace MemberDaemon
