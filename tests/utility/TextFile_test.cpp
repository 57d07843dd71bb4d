/*
 * Checks saving and loading text through real files. Lines end in LF in memory and in CR LF on
 * disk, so one direction is checked by raw bytes and the other by the loaded text. Each operation
 * has a form that throws CZqkException and an Ex form that returns false and leaves its message as
 * the last error.
 */
#include "utility/files/TextFile.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TextFile, CrLfOnDiskLfInMemory)
{
    auto path = testsupport::MakeScratchFolder("text") / "file.txt";
    SaveStringToFile("one\ntwo\n\nthree", path);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "one\r\ntwo\r\n\r\nthree");
    EXPECT_EQ(LoadStringFromFile(path), "one\ntwo\n\nthree");

    SaveStringToFile("short", path);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "short") << "the old content is replaced";

    // Only the pair CR LF is turned into LF; a bare LF and a lone CR come through unchanged.
    testsupport::WriteFileBytes(path, "mixed\r\nends\nand a lone \r here\r\n");
    EXPECT_EQ(LoadStringFromFile(path), "mixed\nends\nand a lone \r here\n");

    testsupport::WriteFileBytes(path, "");
    EXPECT_EQ(LoadStringFromFile(path), "");
}

TEST(TextFile, LargeTextRoundTrip)
{
    auto path = testsupport::MakeScratchFolder("text") / "large.txt";
    std::string text;
    // This makes 538,890 bytes in memory and 50,000 more on disk, one CR for each line.
    for (int i = 0; i < 50000; ++i)
        text += "line " + std::to_string(i) + "\n";
    SaveStringToFile(text, path);
    EXPECT_EQ(LoadStringFromFile(path), text);
}

TEST(TextFile, FailuresNameTheFileAndTheReason)
{
    auto folder = testsupport::MakeScratchFolder("text");
    auto missing = folder / "absent.txt";
    try {
        LoadStringFromFile(missing);
        FAIL();
    } catch (const CZqkException& error) {
        EXPECT_TRUE(
            error.GetMessage().starts_with("Error reading file \"" + missing.string() + "\": "))
            << error.GetMessage();
        EXPECT_NE(error.GetMessage().find("was not found"), std::string::npos)
            << error.GetMessage();
        EXPECT_EQ(error.GetErrorCode(), 0);
    }

    std::string text = "untouched";
    // A failed load must leave the caller's text as it was.
    EXPECT_FALSE(LoadStringFromFileEx(missing, text));
    EXPECT_EQ(text, "untouched");
    EXPECT_TRUE(GetLastErrorMessage().starts_with("Error reading file"));

    EXPECT_FALSE(SaveStringToFileEx("x", folder / "no-folder" / "file.txt"));
    EXPECT_TRUE(GetLastErrorMessage().starts_with("Error saving file \"")) << GetLastErrorMessage();
    // This creates the file whose absence the checks above relied on, so it has to come after
    // them.
    EXPECT_TRUE(SaveStringToFileEx("x", missing));
    EXPECT_TRUE(LoadStringFromFileEx(missing, text));
    EXPECT_EQ(text, "x");
}
