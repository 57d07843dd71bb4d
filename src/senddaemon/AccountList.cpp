/*
 * Holds the list of account folders under one root and keeps it in step with the disk: adding
 * makes the folder, removing deletes it. Load fills the list and sets the root that Create needs.
 * Lookups by path go through FindIndex, which compares folders rather than spellings, and indexes
 * are positions that shift when an entry is removed.
 */
#include "senddaemon/AccountList.h"

#include "senddaemon/OutboxFolders.h"
#include "utility/text/AsciiCase.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"
#include "utility/files/ReplaceFile.h"
#include "utility/files/TempNames.h"

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

// Gives a path one comparable spelling: absolute, links resolved, no trailing slash, ASCII letters
// in lower case. "/mail/Box/" and "/mail/box" both give "/mail/box" when no links are involved.
std::string ResolvedText(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    // When the links cannot be resolved, "." and ".." are still folded away, by the text of the
    // path alone.
    if (error)
        resolved = fs::absolute(path, error).lexically_normal();
    std::string text = resolved.string();
    // The size test keeps the root folder "/" from becoming an empty text.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return ToLowerAscii(text);
}

bool IsSameFolder(const fs::path& first, const fs::path& second)
{
    return IsSamePath(first, second) || ResolvedText(first) == ResolvedText(second);
}

} // namespace

bool CAccountList::Load(const fs::path& root)
{
    folders_.clear();
    std::error_code error;
    // The error_code forms keep the walk from throwing: a root that cannot be opened leaves the
    // list empty, and the result is still true. The directory's order decides the indexes, and
    // that order is not specified.
    for (fs::directory_iterator entry(root, error), end; !error && entry != end;
         entry.increment(error)) {
        if (IsAccountFolder(entry->path()))
            Add(entry->path());
    }
    root_ = root;
    return true;
}

bool CAccountList::Create(fs::path& path)
{
    if (root_.empty()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    if (!CreateAccountFolder(root_, path))
        return false;
    // No search for a duplicate is needed, as the folder was newly created under an unused name.
    folders_.push_back(path);
    return true;
}

bool CAccountList::Add(const fs::path& path)
{
    if (path.empty()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    // A folder already listed under another spelling is refused, and no error text is set for it,
    // unlike for an empty path.
    int index = -1;
    if (FindIndex(path, index))
        return false;
    if (!MakeDirEx(path))
        return false;
    folders_.push_back(path);
    return true;
}

bool CAccountList::Remove(const fs::path& path)
{
    int index = -1;
    return FindIndex(path, index) && RemoveAt(index);
}

bool CAccountList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    fs::path folder = folders_[static_cast<std::size_t>(index)];
    if (!DeleteFolderRecursively(folder))
        ClearLastErrorMessage(); // the entry goes all the same; see the header
    // Later entries move down by one: after index 0 of three is removed, the old index 1 is found
    // at 0. A caller that removes while looping must allow for this.
    folders_.erase(folders_.begin() + index);
    return true;
}

fs::path CAccountList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) {
        SetLastErrorText("Invalid account index");
        return {};
    }
    return folders_[static_cast<std::size_t>(index)];
}

bool CAccountList::GetFolder(int index, fs::path& path) const
{
    if (index < 0 || index >= GetCount()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    path = folders_[static_cast<std::size_t>(index)];
    return true;
}

// Leaves the index untouched when nothing matches. Each comparison may resolve both paths on disk,
// so the cost grows with the length of the list.
bool CAccountList::FindIndex(const fs::path& path, int& index) const
{
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        if (IsSameFolder(folders_[i], path)) {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool CAccountList::Find(const fs::path& path, fs::path& listed) const
{
    int index = -1;
    if (!FindIndex(path, index))
        return false;
    // Hands back the spelling held in the list, which may differ from the one asked for.
    listed = folders_[static_cast<std::size_t>(index)];
    return true;
}

bool CreateUniqueFolderName(const fs::path& root, fs::path& path)
{
    // The temporary-name function draws the same kind of number (the product range of two
    // 15-bit values) and creates the folder under the program's name mutex, mode 0700.
    return CreateTempDirNameEx(root, path);
}

bool CreateAccountFolder(const fs::path& root, fs::path& path)
{
    fs::path folder;
    if (!MakeDirEx(root) || !CreateUniqueFolderName(root, folder))
        return false;
    // A kill -9 before "account.cfg" exists leaves a folder that is not an account and is
    // ignored; the file itself appears whole (temporary file and rename), readable by the owner
    // only because it will hold the account's passwords.
    fs::path configuration = CombinePath(folder, fs::path(kAccountConfigurationName));
    if (int error = ReplaceFileContents(configuration, "", 0600); error != 0) {
        SetLastErrorMessageFromWin32(error);
        return false;
    }
    // Set only once the configuration file exists, so on failure the caller's path keeps its old
    // value.
    path = folder;
    return true;
}

} // namespace SendDaemon
