// Message files of the outbox: one message per "<number>.eml" file, CR LF line ends on disk.
//
// A message file appears whole or not at all. A writer reserves "<number>.eml.part" (created
// exclusively, so no two writers share a name), writes and syncs it while holding an flock on it,
// and renames it to "<number>.eml" without replacing an existing file; then the folder is synced
// unless the caller does without.
// A move renames the file straight to a new "<number>.eml" without replacing one; the rename
// itself claims the name, and only where the file system cannot refuse a replacement is the name
// reserved first as a writer's is. Readers and walkers look only at "*.eml", so they never see a
// file being written. A ".part" file left by a crash is removed by RemoveAbandonedMessageParts;
// one whose writer is still at work keeps its lock and is left alone.
//
// Every function returns false with the reason as the calling thread's last error.
#pragma once

#include "utility/files/PosixFile.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace SendDaemon {

// The wildcard of message files.
inline constexpr const char* kMessagePattern = "*.eml";


// Copies the message file into the folder under a new name; the source stays.
bool CopyMessageToFolder(const std::filesystem::path& source, const std::filesystem::path& folder,
                         std::filesystem::path& file);

// Whether a move waits until the renamed entry is on the disk (both folders synced), or leaves
// that to the system, for a move after which a lost rename leads to the same outcome as a kept one.
// For a new file the same choice applies to its folder; its content is synced either way.
enum class MoveSync { Durable, Unsynced };

// Writes the text as a new message file in the folder (created when missing); `file` is its
// path. Lone line feeds are written as CR LF. An empty text is refused: an empty file is what a
// crashed writer of older versions left behind, and the dispatcher deletes such files.
bool SaveMessageToFolder(std::string_view text, const std::filesystem::path& folder,
                         std::filesystem::path& file, MoveSync sync = MoveSync::Durable);

// A message file held exclusively through one opening, as a dispatcher holds the message it
// examines and moves: a holder of any lock on it (its writer, another dispatcher) keeps it from
// being taken, without waiting.
class CMessageClaim : public PosixFile {
public:
    // False with errno ENOENT (no such file any more), EWOULDBLOCK (held) or another error.
    bool Take(const std::filesystem::path& file);
};

// Moves the message file into the folder under a new name. A source that another file object of
// the program holds open is waited for under the retry policy. Across file systems the message is
// copied whole and the source deleted afterwards.
bool MoveMessageToFolder(const std::filesystem::path& source, const std::filesystem::path& folder,
                         std::filesystem::path& file, MoveSync sync = MoveSync::Durable);
// The same for a source the caller holds open exclusively already (`claim`), which is not
// opened again. The claim may be closed on the way (a move across file systems copies).
bool MoveHeldMessageToFolder(PosixFile& claim, const std::filesystem::path& source,
                             const std::filesystem::path& folder, std::filesystem::path& file,
                             MoveSync sync = MoveSync::Durable);

// The number of files of the folder matching the wildcard; false when the folder cannot be read.
bool GetFileCountEx(const std::filesystem::path& folder, const std::string& pattern,
                    std::size_t& count);

// Deletes the "*.eml.part" files of the folder that no writer holds any more.
void RemoveAbandonedMessageParts(const std::filesystem::path& folder);

// The text with every line feed that is not preceded by a carriage return written as CR LF.
std::string WithCrLfLineEnds(std::string_view text);

} // namespace SendDaemon
