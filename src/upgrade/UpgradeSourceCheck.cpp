/*
 * Looks for damage in the files the upgrade will read, without changing any.
 * FindDamagedUpgradeSources walks the top level of the data folder, then the files MailFiles picks
 * under Mail, and hands each to the table check with its column layout or to the database check.
 * Files of no known kind are passed over. CheckUpgradeSources turns the collected sentences into
 * one exception, so a single run names every damaged file found.
 */
#include "upgrade/UpgradeSourceCheck.h"

#include "datalayer/CAction.h"
#include "datalayer/CCustomField.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRule.h"
#include "datalayer/TableFileCheck.h"
#include "sqlite3x/DatabaseFileCheck.h"
#include "upgrade/CMember.h"
#include "upgrade/CMemberFieldNames.h"
#include "upgrade/OldUidls.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

namespace Upgrade {

namespace {

// The layout of a table file of the data folder's top level, by its name: the lists table and
// the "<list id>.<extension>" files of each list. Null for any other file.
const DataLayer::ColumnDescriptor* TopLevelTableLayout(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    if (name == "LISTS.CST")
        return DataLayer::CMailingList::GetColumnDescriptors();
    const std::string stem = file.stem().string();
    // The empty test is needed because all_of accepts an empty range. The cast to unsigned char
    // matters as well: isdigit is undefined for negative values, which bytes outside ASCII can be.
    // So 12.RUL goes on to the extension tests and a12.RUL gets no layout.
    if (stem.empty() || !std::all_of(stem.begin(), stem.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return nullptr;
    const std::string extension = file.extension().string();
    if (extension == ".CFD")
        return DataLayer::CCustomField::GetColumnDescriptors();
    if (extension == ".FLU")
        return DataLayer::CFollowUp::GetColumnDescriptors();
    if (extension == ".ACL")
        return DataLayer::CAction::GetColumnDescriptors();
    if (extension == ".RUL")
        return DataLayer::CRule::GetColumnDescriptors();
    if (extension == ".MBR")
        return CMember::GetColumnDescriptors();
    if (extension == ".MCF")
        return CMemberFieldNames::GetColumnDescriptors();
    return nullptr;
}

bool IsDatabaseFile(const std::filesystem::path& file)
{
    return file.extension() == ".db3";
}

void AddDamage(std::vector<std::string>& damage, std::string found)
{
    // An empty string is the checks' answer for an undamaged file and must not enter the list,
    // whose emptiness decides whether CheckUpgradeSources raises.
    if (!found.empty())
        damage.push_back(std::move(found));
}

// Sorted, so that the notes name the files in the same order on every run.
std::vector<std::filesystem::path> FilesOf(std::filesystem::directory_iterator entries)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : entries)
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The UIDs in the inbox folder of each list of the oldest layout, and the dispatch log.
std::vector<std::filesystem::path> MailFiles(const std::filesystem::path& mail)
{
    std::vector<std::filesystem::path> files;
    // With an error code, a missing Inbox folder gives an empty walk instead of an exception, so a
    // data folder without one passes. The top-level walk in FindDamagedUpgradeSources has no such
    // argument and throws if the folder cannot be opened.
    std::error_code noInboxes;
    for (const auto& inbox : std::filesystem::directory_iterator(mail / "Inbox", noInboxes))
        if (inbox.is_directory() && std::filesystem::is_regular_file(inbox.path() / "UIDL.DAT"))
            files.push_back(inbox.path() / "UIDL.DAT");
    // Sorted before the dispatch log is added, so the log is reported after the inbox files.
    std::sort(files.begin(), files.end());
    if (std::filesystem::is_regular_file(mail / "Outbox" / "DispatchLog.db3"))
        files.push_back(mail / "Outbox" / "DispatchLog.db3");
    return files;
}

} // namespace

std::vector<std::string> FindDamagedUpgradeSources(const std::filesystem::path& folder)
{
    std::vector<std::string> damage;
    for (const std::filesystem::path& file : FilesOf(std::filesystem::directory_iterator(folder))) {
        if (const DataLayer::ColumnDescriptor* layout = TopLevelTableLayout(file))
            AddDamage(damage, DataLayer::FindTableFileDamage(file, layout));
        else if (IsDatabaseFile(file))
            AddDamage(damage, sqlite3x::FindDatabaseFileDamage(file));
    }
    for (const std::filesystem::path& file : MailFiles(folder / "Mail")) {
        // MailFiles returns just two kinds of file, so whatever is not a database here is a
        // UIDL.DAT table.
        if (IsDatabaseFile(file))
            AddDamage(damage, sqlite3x::FindDatabaseFileDamage(file));
        else
            AddDamage(damage, DataLayer::FindTableFileDamage(file, OldUidlColumns()));
    }
    return damage;
}

void CheckUpgradeSources(const std::filesystem::path& folder)
{
    const std::vector<std::string> damage = FindDamagedUpgradeSources(folder);
    if (damage.empty())
        return;
    // front() is valid because the empty case has returned. Two sentences "A." and "B." become "A.
    // B.".
    std::string text = damage.front();
    for (std::size_t i = 1; i < damage.size(); ++i)
        text += " " + damage[i];
    throw std::runtime_error(text);
}

} // namespace Upgrade
