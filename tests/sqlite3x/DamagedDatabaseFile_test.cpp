// Files that SQLite opens but cannot read as a database: the check before an upgrade names them
// without changing anything, and a statement on one fails with an error that names the file.
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/DatabaseFileCheck.h"
#include "sqlite3x/SqliteDatabase.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using sqlite3x::FindDatabaseFileDamage;

namespace {

// The bytes of a database of two pages or more: a table and a few rows.
std::string SoundDatabaseBytes()
{
    const fs::path path = testsupport::MakeScratchFolder("sound") / "sound.db3";
    {
        SqliteDatabase database(path);
        database.Execute("CREATE TABLE t (a TEXT);");
        for (int row = 0; row < 3; ++row)
            database.Execute("INSERT INTO t VALUES ('row');");
    }
    return testsupport::ReadFileBytes(path);
}

// Characters that a URI would take for its own keep their meaning in the folder's name.
fs::path FileInAwkwardFolder(const std::string& bytes)
{
    const fs::path folder = testsupport::MakeScratchFolder("a?b#c%d e");
    const fs::path file = folder / "members.db3";
    testsupport::WriteFileBytes(file, bytes);
    return file;
}

struct DamagedCase {
    const char* name;
    std::string (*bytes)();
};

class DamagedDatabaseFileTest : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedDatabaseFileTest, IsNamedByTheCheckWhichChangesNothing)
{
    const std::string bytes = GetParam().bytes();
    const fs::path file = FileInAwkwardFolder(bytes);

    const std::string damage = FindDatabaseFileDamage(file);

    EXPECT_NE(damage.find("\"" + file.string() + "\""), std::string::npos) << damage;
    EXPECT_EQ(testsupport::ReadFileBytes(file), bytes);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "no journal or shared-memory file is left beside it";
}

TEST_P(DamagedDatabaseFileTest, AStatementOnItFailsNamingTheFile)
{
    const fs::path file = FileInAwkwardFolder(GetParam().bytes());
    SqliteDatabase database(file);
    try {
        database.ExecuteInt("SELECT count(*) FROM t;");
        ADD_FAILURE() << "the statement ran";
    } catch (const sqlite3x::database_error& error) {
        EXPECT_NE(std::string(error.what()).find("\"" + file.string() + "\""), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDatabaseFileTest,
    testing::Values(
        DamagedCase{"GarbageBytes", [] { return std::string(4096, '\x5a'); }},
        DamagedCase{"CutInsideTheHeader", [] { return SoundDatabaseBytes().substr(0, 60); }},
        DamagedCase{"CutInsideTheFirstPage", [] { return SoundDatabaseBytes().substr(0, 2000); }},
        // The schema reads; only the table's rows do not.
        DamagedCase{"TablePageOverwritten",
                    [] {
                        std::string bytes = SoundDatabaseBytes();
                        bytes.replace(4096, bytes.size() - 4096, bytes.size() - 4096, '\x5a');
                        return bytes;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DatabaseFileCheckTest, FindsNothingWrongWithASoundMissingOrEmptyFile)
{
    const fs::path sound = FileInAwkwardFolder(SoundDatabaseBytes());
    EXPECT_EQ(FindDatabaseFileDamage(sound), "");
    EXPECT_EQ(FindDatabaseFileDamage(sound.parent_path() / "missing.db3"), "");
    EXPECT_FALSE(fs::exists(sound.parent_path() / "missing.db3"));
    EXPECT_EQ(FindDatabaseFileDamage(FileInAwkwardFolder("")), "") << "a new database";
}

} // namespace
