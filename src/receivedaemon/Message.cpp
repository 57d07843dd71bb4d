/*
 * Holds the setters that mark a message as changed, and the constructor that reads its text from a
 * file.
 */
#include "receivedaemon/Message.h"

#include "receivedaemon/Exception.h"

#include "utility/files/TextFile.h"

#include <utility>

namespace ReceiveDaemon {

Message::Message(const std::filesystem::path& file)
{
    // Fills mime_ directly rather than through SetMime, so a message fresh from a file is not
    // marked as modified.
    if (!LoadStringFromFileEx(file, mime_))
        throw Exception("Error loading message from " + file.string());
}

void Message::SetMime(std::string mime)
{
    mime_ = std::move(mime);
    modified_ = true;
}

void Message::AssignFlags(std::int32_t flags)
{
    flags_ = flags;
    modified_ = true;
}

void Message::SetFlags(std::int32_t bits)
{
    // Flags 2 with bits 8 give 10; AssignFlags would leave 8.
    flags_ |= bits;
    modified_ = true;
}

void Message::SetUid(std::string uid)
{
    uid_ = std::move(uid);
    modified_ = true;
}

void Message::SetReceivedAt(const boost::posix_time::ptime& time)
{
    receivedAt_ = time;
    modified_ = true;
}

} // namespace ReceiveDaemon
