/*
 * Exercises a registry kept in a file, with backslash-separated keys below a root and values that
 * are either texts or unsigned 32-bit numbers. The fixture opens the current user's root on a
 * scratch file; the tests write through it and read back values, key lists and refusals.
 */
#include "utility/settings/WindowsRegistry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class WindowsRegistryTest : public testing::Test {
protected:
    // Declared before the registry, whose initializer reads it.
    std::filesystem::path file = testsupport::MakeScratchFolder("registry") / "Registry.cfg";
    WindowsRegistry user{RegistryRoot::CurrentUser, file};
};

TEST_F(WindowsRegistryTest, TextsAndNumbersAreKeptApart)
{
    ASSERT_TRUE(user.SetStringValue("Software\\Vendor", "Name", "C:\\Program Files\nx"));
    // The number is above 2147483647, so it would not survive a signed 32-bit value.
    ASSERT_TRUE(user.SetDwordValue("Software\\Vendor", "Count", 4000000000u));
    EXPECT_EQ(user.GetStringValue("Software\\Vendor", "Name"), "C:\\Program Files\nx");
    EXPECT_EQ(user.GetDwordValue("Software\\Vendor", "Count"), 4000000000u);
    // Reading a value as the other type gives the same 0 or empty text as a missing value.
    EXPECT_EQ(user.GetDwordValue("Software\\Vendor", "Name"), 0u);
    EXPECT_EQ(user.GetStringValue("Software\\Vendor", "Count"), "");
    EXPECT_EQ(user.GetStringValue("software\\VENDOR", "name"), "C:\\Program Files\nx")
        << "names compare without case";
}

TEST_F(WindowsRegistryTest, ValueExistsAlsoForEmptyData)
{
    ASSERT_TRUE(user.SetStringValue("Software\\Vendor", "Empty", ""));
    // A read alone cannot tell an empty text from a missing value; this call can.
    EXPECT_TRUE(user.ValueExists("Software\\Vendor", "Empty"));
    EXPECT_FALSE(user.ValueExists("Software\\Vendor", "Missing"));
    EXPECT_FALSE(user.ValueExists("Software\\Nowhere", "Empty"));
    EXPECT_EQ(user.GetDwordValue("Software\\Nowhere", "Count"), 0u);
}

TEST_F(WindowsRegistryTest, WritingCreatesTheKeysAndEnumerationFindsThem)
{
    ASSERT_TRUE(user.SetDwordValue("Software\\Vendor\\B\\Deep", "x", 1));
    ASSERT_TRUE(user.SetDwordValue("Software\\Vendor\\A", "x", 1));
    // "a" is the same key as the "A" written before: the list shows it once, in its first
    // spelling, and "Other" is found below "A".
    ASSERT_TRUE(user.SetDwordValue("Software\\Vendor\\a\\Other", "x", 1));

    std::vector<std::string> names;
    ASSERT_TRUE(user.EnumSubKeyNames("Software\\Vendor", names));
    // B exists only as the parent of "Deep", and A comes first although it was written later.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(user.EnumSubKeyPaths("Software\\Vendor", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Software\\Vendor\\A", "Software\\Vendor\\B"}));
    ASSERT_TRUE(user.EnumSubKeyNames("Software", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Vendor"}));
    ASSERT_TRUE(user.EnumSubKeyNames("Software\\Vendor\\A", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Other"}));
    // A key without subkeys succeeds with an empty list, while a missing key fails; both clear
    // what the list held before.
    ASSERT_TRUE(user.EnumSubKeyNames("Software\\Vendor\\B\\Deep", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(user.EnumSubKeyNames("Software\\Missing", names));
    EXPECT_TRUE(names.empty());
}

TEST_F(WindowsRegistryTest, RootsAreSeparateAndBadNamesAreRefused)
{
    WindowsRegistry machine(RegistryRoot::LocalMachine, file);
    ASSERT_TRUE(user.SetStringValue("Software\\Vendor", "Name", "user"));
    EXPECT_FALSE(machine.ValueExists("Software\\Vendor", "Name"));

    // Refused are an equals sign, an empty name, a closing bracket in a key and a line break in a
    // name. A line break in the data is accepted, as the first test shows.
    EXPECT_FALSE(user.SetStringValue("Software\\Vendor", "a=b", "x"));
    EXPECT_FALSE(user.SetStringValue("Software\\Vendor", "", "x"));
    EXPECT_FALSE(user.SetStringValue("Software]\\Vendor", "Name", "x"));
    EXPECT_FALSE(user.SetStringValue("Software\\Vendor", "Line\nBreak", "x"));
    EXPECT_EQ(user.GetStringValue("Software\\Vendor", "Name"), "user");
}

} // namespace
