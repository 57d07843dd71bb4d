/*
 * Reads per-server sending limits from a binary archive and counts dispatches in an SQLite log.
 * LoadDispatchChecker reads the whole file into memory and ParseDispatchChecker takes it apart
 * with ArchiveReader, which moves one position forward through the bytes. The header must be read
 * first, because it sets the widths the later reads use. DispatchLog runs its statements through
 * WithBusyRetry, so a locked database delays them instead of failing at once.
 */
#include "upgrade/OldDispatchLimits.h"

#include "sqlite3x/DatabaseError.h"
#include "utility/runtime/ZqkException.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace Upgrade {

namespace {

const char signature[] = "serialization::archive";

// The archive as the writing program's types made it: its size_t width and library version
// decide the width of lengths, counts and class versions.
class ArchiveReader {
public:
    // Keeps a reference, not a copy, so the bytes must outlive the reader.
    explicit ArchiveReader(const std::string& bytes) : bytes_(bytes) {}

    void ReadHeader()
    {
        // The archive starts with the signature's length, 22, as a size_t. Little-endian puts the
        // low half first, so the first four bytes give 22 for both widths; whether the signature
        // follows at offset 4 or 8 tells them apart.
        const std::size_t length = sizeof signature - 1;
        if (Peek(0, 4) == length && Matches(4, signature))
            sizeWidth_ = 4;
        else if (Peek(0, 8) == length && Matches(8, signature))
            sizeWidth_ = 8;
        else
            Fail("not a binary archive");
        position_ = sizeWidth_ + length;
        version_ = static_cast<int>(Unsigned(1));
        // Versions 6 and 8 on are written in two bytes; 7 in one or two.
        if ((version_ == 6 || version_ >= 8) || (version_ == 7 && Peek(position_, 1) == 0))
            Unsigned(1);
        // These sizes are one byte each. An int must have 4 bytes because Int32 reads that many; a
        // long may have 4 or 8, since no long is read here.
        const std::uint64_t intSize = Unsigned(1);
        const std::uint64_t longSize = Unsigned(1);
        const std::uint64_t floatSize = Unsigned(1);
        const std::uint64_t doubleSize = Unsigned(1);
        if (intSize != 4 || (longSize != 4 && longSize != 8) || floatSize != 4 || doubleSize != 8)
            Fail("unexpected type sizes");
        // The writer stored the number 1 as an int; in big-endian order it would read here as
        // 16777216.
        if (Unsigned(4) != 1)
            Fail("not little-endian");
    }

    // Tracking flag and class version, written at a class's first occurrence.
    void SkipClassInformation()
    {
        Unsigned(1);
        if (version_ > 7)
            Unsigned(4);
        else if (version_ == 7)
            Unsigned(1);
        else if (version_ == 6)
            Unsigned(2);
        else if (version_ > 2)
            Unsigned(1);
        else
            Unsigned(4);
    }

    // Needs ReadHeader first, as both the version and the size width come from there.
    std::uint64_t CollectionSize() { return Unsigned(version_ > 5 ? sizeWidth_ : 4); }
    void SkipItemVersion()
    {
        if (version_ > 3)
            Unsigned(4);
    }

    std::string String()
    {
        const std::uint64_t length = Unsigned(sizeWidth_);
        // Subtracting from the size, which position_ never exceeds, cannot overflow; adding a
        // damaged, huge length to position_ could wrap round and pass.
        if (length > bytes_.size() - position_)
            Fail("a text runs past the end");
        std::string text = bytes_.substr(position_, length);
        position_ += length;
        return text;
    }

    // Goes through 32 unsigned bits so that the sign survives: bytes FF FF FF FF give -1, not
    // 4294967295.
    int Int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Unsigned(4))); }
    std::size_t Remaining() const { return bytes_.size() - position_; }

private:
    [[noreturn]] static void Fail(const std::string& what)
    {
        throw std::runtime_error("Unreadable dispatch limits: " + what + ".");
    }

    bool Matches(std::size_t at, const char* text) const
    {
        return bytes_.size() >= at + std::strlen(text) &&
               bytes_.compare(at, std::strlen(text), text) == 0;
    }

    // Reads without moving. Past the end it returns all ones, which equals neither the signature
    // length nor the zero that ReadHeader looks for.
    std::uint64_t Peek(std::size_t at, std::size_t width) const
    {
        if (bytes_.size() < at + width)
            return ~std::uint64_t{0};
        std::uint64_t value = 0;
        // The lowest byte comes first: 16 01 (hex) gives 22 + 256 = 278.
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(bytes_[at + i])} << (8 * i);
        return value;
    }

    std::uint64_t Unsigned(std::size_t width)
    {
        // Checked before Peek, so its all-ones answer is not taken for a stored value.
        if (bytes_.size() < position_ + width)
            Fail("the file ends early");
        std::uint64_t value = Peek(position_, width);
        position_ += width;
        return value;
    }

    const std::string& bytes_;
    std::size_t position_ = 0;
    std::size_t sizeWidth_ = 4;
    int version_ = 0;
};

// SQLite's busy answers are waited out for 30 seconds; any other failure is the user's error.
template <typename Operation> auto WithBusyRetry(const Operation& operation)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is looked at after a failure, so the operation runs at least once; an attempt
    // already under way is not cut short.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
    std::minstd_rand random(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    for (;;) {
        try {
            return operation();
        } catch (const sqlite3x::database_error& error) {
            if (error.code() != SQLITE_BUSY || Clock::now() >= giveUp)
                ThrowZqkException(error.what(), 0);
            // A random pause of 0 to 99 ms keeps two waiting programs from retrying in step.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100));
        }
    }
}

std::string LocalTimeText(std::time_t time)
{
    std::tm local{};
    char text[128];
    if (!localtime_r(&time, &local) ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return {};
    return text;
}

} // namespace

std::vector<CDispatchCheck> ParseDispatchChecker(const std::string& bytes)
{
    ArchiveReader archive(bytes);
    archive.ReadHeader();
    archive.SkipClassInformation(); // the checker
    // The count is checked against the bytes left before the loop. The smallest limit is 4 + 4 + 4
    // = 12 bytes, so with 59 bytes left 59 / 12 = 4, and a count of 5 is refused.
    const std::uint64_t count = archive.CollectionSize();
    archive.SkipItemVersion();
    // Each limit takes at least a length and two numbers.
    if (count > archive.Remaining() / 12)
        throw std::runtime_error("Unreadable dispatch limits: too many limits.");
    std::vector<CDispatchCheck> limits;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Class information stands before the first limit alone; reading it again would shift the
        // later fields. With a count of 0 it is not looked for.
        if (i == 0)
            archive.SkipClassInformation(); // the first limit
        CDispatchCheck limit;
        limit.server = archive.String();
        limit.count = archive.Int32();
        limit.period = archive.Int32();
        limits.push_back(limit);
    }
    return limits;
}

std::optional<std::vector<CDispatchCheck>> LoadDispatchChecker(const std::filesystem::path& folder,
                                                               std::string& error)
{
    const std::filesystem::path path = folder / "checker.cfg";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "no file \"" + path.string() + "\"";
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file gives an empty string here, which the parser then refuses as "not a binary
    // archive", so it ends in `error` too.
    bytes << file.rdbuf();
    try {
        return ParseDispatchChecker(bytes.str());
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
}

DispatchLog::DispatchLog(const std::filesystem::path& path) : SqliteDatabase(path)
{
    // A retry runs all three statements again; IF NOT EXISTS lets those that already succeeded
    // pass.
    WithBusyRetry([this] {
        Execute("CREATE TABLE IF NOT EXISTS servers (id INTEGER PRIMARY KEY, server_name TEXT "
                "UNIQUE);");
        Execute("CREATE TABLE IF NOT EXISTS dispatches (server_id INTEGER, dispatched_at "
                "TIMESTAMP DEFAULT CURRENT_TIMESTAMP);");
        Execute("CREATE INDEX IF NOT EXISTS dispatches_by_server_id_dispatched_at ON dispatches "
                "(server_id, dispatched_at);");
        return 0;
    });
}

// A server without a row in the servers table makes the inner SELECT yield NULL, which equals no
// server_id, so the count is 0.
int DispatchLog::CountSince(const std::string& server, std::time_t since)
{
    const std::string time = LocalTimeText(since);
    return WithBusyRetry([&] {
        return ExecuteIntWithArgs(
            "SELECT COUNT (*) FROM dispatches WHERE server_id = (SELECT id FROM servers WHERE "
            "server_name LIKE ?) AND dispatched_at >= DATETIME (?);",
            server, time);
    });
}

} // namespace Upgrade
