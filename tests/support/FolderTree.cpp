/*
 * Walks a folder into a map sorted by path, then compares two such maps key by key, so the report
 * does not depend on the order in which the disk lists entries.
 */
#include "support/FolderTree.h"

#include "support/TestSupport.h"

namespace testsupport {

FolderTree ReadDataFolderTree(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    FolderTree tree;
    for (auto walk = fs::recursive_directory_iterator(folder);
         walk != fs::recursive_directory_iterator(); ++walk) {
        const fs::path relative = walk->path().lexically_relative(folder);
        // Compared with the whole relative path, so only top entries are left out: "sub/log.txt"
        // is still recorded.
        if (relative == "log.txt")
            continue;
        if (relative == "Temp" || relative == "Locks") {
            // Without this the walk would still enter the folder and record "Temp/x".
            walk.disable_recursion_pending();
            continue;
        }
        // Tested before is_directory, which follows links and would record a link to a folder as
        // "<dir>".
        if (walk->is_symlink())
            tree[relative.string()] = "-> " + fs::read_symlink(walk->path()).string();
        else if (walk->is_directory())
            tree[relative.string()] = "<dir>";
        else
            tree[relative.string()] = ReadFileBytes(walk->path());
    }
    return tree;
}

std::string FolderTreeChanges(const FolderTree& before, const FolderTree& after)
{
    std::string changes;
    // Contents are compared, not sizes, so a rewrite at equal length shows as "(5 -> 5 bytes)".
    for (const auto& [path, content] : before) {
        const auto now = after.find(path);
        if (now == after.end())
            changes += "removed: " + path + "\n";
        else if (now->second != content)
            changes += "changed: " + path + " (" + std::to_string(content.size()) + " -> " +
                       std::to_string(now->second.size()) + " bytes)\n";
    }
    for (const auto& [path, content] : after)
        if (!before.count(path))
            changes += "added: " + path + " (" + std::to_string(content.size()) + " bytes)\n";
    return changes;
}

} // namespace testsupport
