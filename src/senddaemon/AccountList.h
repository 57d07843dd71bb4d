// SendDaemon::CAccountList: the account folders of the outbox, in the order they were loaded and
// added. An account id is the name of its folder: the decimal text of a random number of up to
// ten digits. The list takes no lock: its owner (the send daemon) serialises the calls.
// Flag results; failures leave the reason as the calling thread's last error.
#pragma once

#include <filesystem>
#include <vector>

namespace SendDaemon {

class CAccountList {
public:
    // Lists every account folder of the root (IsAccountFolder) as the file system enumerates
    // them, and remembers the root. A root that cannot be read gives an empty list. Always true.
    bool Load(const std::filesystem::path& root);
    // A new account folder under the root (created when missing), appended to the list.
    bool Create(std::filesystem::path& path);
    // Appends the folder, creating it when missing. False without a new last error when the list
    // holds the folder already; false for an empty path or a folder that cannot be created.
    bool Add(const std::filesystem::path& path);
    // Drops the folder from the list and deletes it with everything in it; false when not listed.
    bool Remove(const std::filesystem::path& path);
    // The same by index. A folder that cannot be deleted is dropped all the same (its
    // "account.cfg" brings it back at the next Load).
    bool RemoveAt(int index);

    // The stored path; "Invalid account index" and the empty path for an index outside the list.
    std::filesystem::path GetAt(int index) const;
    // The same with the invalid-arguments internal error.
    bool GetFolder(int index, std::filesystem::path& path) const;
    // The first entry naming the same folder (resolved paths, compared without regard to case).
    bool FindIndex(const std::filesystem::path& path, int& index) const;
    bool Find(const std::filesystem::path& path, std::filesystem::path& listed) const;

    int GetCount() const { return static_cast<int>(folders_.size()); }
    const std::filesystem::path& GetRoot() const { return root_; }
    // Drops every entry; no folder is deleted.
    void Clear() { folders_.clear(); }

private:
    std::vector<std::filesystem::path> folders_;
    std::filesystem::path root_;
};

// Creates the root when missing, a new uniquely named account folder in it and an empty
// "account.cfg" there.
bool CreateAccountFolder(const std::filesystem::path& root, std::filesystem::path& path);
// A new folder under the root named by a random number that no file or folder has; the choice and
// the creation are one step for all threads and processes of the program.
bool CreateUniqueFolderName(const std::filesystem::path& root, std::filesystem::path& path);

} // namespace SendDaemon
