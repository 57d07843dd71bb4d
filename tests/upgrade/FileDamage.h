// The damage a failing disk or a copy cut short does to the files of an older data folder, as
// the tests of the upgrade and of the import apply it: each case names the file it damages.
#pragma once

#include "datalayer/LittleEndian.h"
#include "sqlite3x/SqliteDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace upgradetest {

inline void CutTo(const std::filesystem::path& file, std::uintmax_t length)
{
    ASSERT_GT(std::filesystem::file_size(file), length);
    std::filesystem::resize_file(file, length);
}

// The record length of a table file of the 100-byte header and `records` records.
inline std::uintmax_t RecordLength(const std::filesystem::path& file, int records)
{
    return (std::filesystem::file_size(file) - 100) / static_cast<std::uintmax_t>(records);
}

// The header's length field (after "STABLE") set to `length`.
inline void SetHeaderLength(const std::filesystem::path& file, std::int32_t length)
{
    std::string bytes = testsupport::ReadFileBytes(file);
    DataLayer::StoreInt32(bytes.data() + 6, length);
    testsupport::WriteFileBytes(file, bytes);
}

struct FileDamage {
    const char* name;
    const char* file; // in the folder; "LISTS.CST" of two lists, "1.MBR" of one member
    std::function<void(const std::filesystem::path&)> damage;
};

inline std::vector<FileDamage> FileDamages()
{
    namespace fs = std::filesystem;
    return {
        {"ListsCutHalfWayIntoARecord", "LISTS.CST",
         [](const fs::path& file) {
             const std::uintmax_t record = RecordLength(file, 2);
             CutTo(file, 100 + record + record / 2);
         }},
        {"ListsCutInsideTheHeader", "LISTS.CST", [](const fs::path& file) { CutTo(file, 50); }},
        {"ListsHeaderReachingPastTheEnd", "LISTS.CST",
         [](const fs::path& file) {
             SetHeaderLength(file, static_cast<std::int32_t>(fs::file_size(file) + 100));
         }},
        {"MembersTableCut", "1.MBR",
         [](const fs::path& file) { CutTo(file, 100 + RecordLength(file, 1) / 2); }},
        {"DatabaseOfGarbageBytes", "members.db3",
         [](const fs::path& file) {
             testsupport::WriteFileBytes(file, std::string(4096, '\x5a'));
         }},
        // The schema on the first page reads; the pages of the rows do not.
        {"DatabasePagesOverwritten", "members.db3",
         [](const fs::path& file) {
             {
                 SqliteDatabase database(file);
                 database.Execute("CREATE TABLE padding (a TEXT);");
                 database.Execute("INSERT INTO padding VALUES ('row');");
             }
             std::string bytes = testsupport::ReadFileBytes(file);
             ASSERT_GT(bytes.size(), 4096u);
             bytes.replace(4096, bytes.size() - 4096, bytes.size() - 4096, '\x5a');
             testsupport::WriteFileBytes(file, bytes);
         }},
    };
}

inline std::string FileDamageName(const testing::TestParamInfo<FileDamage>& info)
{
    return info.param.name;
}

} // namespace upgradetest
