#include "engine/SentMessageHeader.h"

#include "utility/files/FileIdentity.h"

#include <optional>

namespace {

struct LastSentHeader {
    std::filesystem::path file;
    FileIdentity identity;
    CMimeHeader header;
};

} // namespace

bool LoadSentMessageHeader(const std::filesystem::path& file, CMimeHeader& header)
{
    thread_local std::optional<LastSentHeader> last;
    // Taken before the read: a file replaced while it is read does not match next time.
    const std::optional<FileIdentity> identity = IdentifyFile(file);
    if (identity && last && last->file == file && last->identity == *identity) {
        header = last->header;
        return true;
    }
    last.reset();
    if (!header.LoadFromFile(file))
        return false;
    if (identity)
        last = LastSentHeader{file, *identity, header};
    return true;
}
