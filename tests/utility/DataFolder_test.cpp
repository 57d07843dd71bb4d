/*
 * Checks where the data folder is placed and that it is open to its owner only. Each test points
 * the environment variables at a scratch folder through guards that restore them on leaving the
 * scope, so neither the user's real folder nor later tests are affected.
 */
#include "utility/files/DataFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include <filesystem>

namespace {

// Sets or, for a null value, removes a variable for the life of the object. The name is kept as a
// pointer, so it must outlive the guard; the literals used here do.
struct EnvironmentOverride {
    EnvironmentOverride(const char* name, const char* value) : name(name)
    {
        // The old value is copied, as the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv(name))
            saved = old, hadValue = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentOverride()
    {
        if (hadValue)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    std::string saved;
    bool hadValue = false;
};

} // namespace

TEST(DataFolder, OverrideIsUsedAndCreatedWithItsParents)
{
    auto root = testsupport::MakeScratchFolder("datafolder");
    auto wanted = root / "a" / "b" / "data";
    EnvironmentOverride data("PURSUIVO_DATA_DIR", wanted.c_str());
    EXPECT_EQ(GetDataFolder(), wanted);
    struct stat info {};
    ASSERT_EQ(stat(wanted.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(DataFolder, XdgLayoutWhenNotOverridden)
{
    auto root = testsupport::MakeScratchFolder("xdg");
    EnvironmentOverride data("PURSUIVO_DATA_DIR", nullptr);
    EnvironmentOverride xdg("XDG_DATA_HOME", (root / "share").c_str());
    EXPECT_EQ(GetDataFolder(), root / "share" / "Quellan" / "Pursuivo" / "4");

    // This guard lies over the earlier one for the same variable. Guards end in reverse order, so
    // the original value comes back last.
    EnvironmentOverride noXdg("XDG_DATA_HOME", nullptr);
    EnvironmentOverride home("HOME", root.c_str());
    EXPECT_EQ(GetDataFolder(), root / ".local" / "share" / "Quellan" / "Pursuivo" / "4");
}

TEST(DataFolder, AnExistingFolderOthersMayEnterIsNarrowedAndKeepsItsFiles)
{
    auto wanted = testsupport::MakeScratchFolder("widefolder") / "data";
    for (mode_t wide : {0755, 0777, 0711}) {
        std::filesystem::create_directories(wanted);
        testsupport::WriteFileBytes(wanted / "members.db3", "kept");
        // The mode is set on every round, because the round before left the folder at 0700.
        chmod(wanted.c_str(), wide);
        EnvironmentOverride data("PURSUIVO_DATA_DIR", wanted.c_str());
        EXPECT_EQ(GetDataFolder(), wanted);
        struct stat info {};
        ASSERT_EQ(stat(wanted.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << "from " << std::oct << wide;
        EXPECT_EQ(testsupport::ReadFileBytes(wanted / "members.db3"), "kept");
    }
}
