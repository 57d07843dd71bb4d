// The outbox: "Mail/Outbox" under the data folder holds "server.cfg" and one folder per outgoing
// account, named by the account id. An account folder holds "account.cfg" (whose presence makes
// it an account folder), the batch folders of its queue and five special folders:
//   ".Priority"  batches of priority messages, dispatched before the queue;
//   ".Queue"     messages in flight: handed to a sender, deleted or moved on when it reports;
//   ".Sent"      sent messages, kept only while "SaveSentMessages" is above 0;
//   ".Blocked"   set-aside messages, moved back into the queue an hour after they were made;
//   ".Removed"   reported messages waiting to be deleted (RemovalFolder.h), never queued again.
// Every name beginning with a dot is skipped wherever batch folders or accounts are scanned. The
// account folder and ".Priority" also hold the file ".changes", their shared count of messages
// put in (QueueChanges.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace SendDaemon {

class CBatchFolder;

inline constexpr std::string_view kOutboxFolderName = "Mail/Outbox";
inline constexpr std::string_view kServerConfigurationName = "server.cfg";
inline constexpr std::string_view kAccountConfigurationName = "account.cfg";
inline constexpr std::string_view kPriorityFolderName = ".Priority";
inline constexpr std::string_view kQueueFolderName = ".Queue";
inline constexpr std::string_view kSentFolderName = ".Sent";
inline constexpr std::string_view kBlockedFolderName = ".Blocked";
inline constexpr std::string_view kRemovalFolderName = ".Removed";

// The last component of the path is not empty and begins with ".".
bool IsHiddenName(const std::filesystem::path& path);
// A folder whose name does not begin with a dot and that holds "account.cfg".
bool IsAccountFolder(const std::filesystem::path& path);

// Each creates the account folder when missing (and the special folder) and opens the folder as
// a batch folder; false for an empty path or a folder that cannot be created. The queue and the
// priority folder are opened announcing every message put in.
bool GetAccountBatchFolder(const std::filesystem::path& accountFolder, CBatchFolder& folder);
bool GetQueueFolder(const std::filesystem::path& accountFolder, CBatchFolder& folder);
bool GetPriorityFolder(const std::filesystem::path& accountFolder, CBatchFolder& folder);
bool GetSentFolder(const std::filesystem::path& accountFolder, CBatchFolder& folder);
bool GetBlockedFolder(const std::filesystem::path& accountFolder, CBatchFolder& folder);

// The messages of the account's queue plus those in flight in ".Queue" (not priority, sent or
// set-aside ones); false when either folder cannot be opened or counted.
bool GetQueuedMessageCount(const std::filesystem::path& accountFolder, std::size_t& count);

} // namespace SendDaemon
