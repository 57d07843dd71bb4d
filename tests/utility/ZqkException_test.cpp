// The user-facing error's texts: the system's description joined to the message, the string
// table behind the "from resource" forms, and the limit of the buffers the user interface reads
// the texts into.
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One message and code with the text expected from them; the name becomes the end of the test's
// name, so it may hold only letters and digits.
struct SystemErrorCase {
    const char* name;
    std::string message;
    int code;
    std::string expected;
};

class FormatSystemErrorTest : public testing::TestWithParam<SystemErrorCase> {};

TEST_P(FormatSystemErrorTest, JoinsTheSystemTextOnOneLine)
{
    CZqkException error(GetParam().message, GetParam().code);
    EXPECT_EQ(error.FormatSystemError(), GetParam().expected);
}

// Code 0 adds nothing to the message. Otherwise the code follows in hex with the system's text, so
// ENOENT, which is 2, gives "(0x2)". In the last case the final line feed turns into a blank as
// well, which is why two blanks stand before the colon.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatSystemErrorTest,
    testing::Values(SystemErrorCase{"CodeZeroIsTheMessageAlone", "Failed to set working directory.",
                                    0, "Failed to set working directory."},
                    SystemErrorCase{
                        "CodeAddsHexAndSystemText", "Failed to set working directory.", ENOENT,
                        "Failed to set working directory. : (0x2) No such file or directory"},
                    SystemErrorCase{"LineFeedsBecomeBlanks", "Cannot write\nthe file\n", EACCES,
                                    "Cannot write the file  : (0xd) Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZqkException, TextsThatDoNotFitTheBufferAreNotShownAtAll)
{
    // The closing zero byte needs a place of its own, so the longest text that fits is one shorter
    // than the buffer.
    const std::string fits(kErrorTextBufferSize - 1, 'x');
    const std::string tooLong(kErrorTextBufferSize, 'x');

    char buffer[kErrorTextBufferSize] = "previous";
    EXPECT_TRUE(CZqkException(fits, 0).GetErrorMessage(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), fits);
    EXPECT_FALSE(CZqkException(tooLong, 0).GetErrorMessage(buffer, sizeof buffer));
    // A text that is too long is not cut: the call reports false and empties the buffer, wiping
    // what it held before.
    EXPECT_EQ(std::string(buffer), "");

    const CZqkException zqkFits(fits, 0), zqkTooLong(tooLong, 0);
    const std::runtime_error standardFits(fits), standardTooLong(tooLong);
    // UserErrorText keeps the same limit for standard exceptions as for CZqkException.
    EXPECT_EQ(UserErrorText(&zqkFits), fits);
    EXPECT_EQ(UserErrorText(&standardFits), fits);
    EXPECT_EQ(UserErrorText(&zqkTooLong), "");
    EXPECT_EQ(UserErrorText(&standardTooLong), "");
    // The text around the placeholder is still shown when the error's own text is dropped.
    EXPECT_EQ(FormatExceptionMessage("Failed: %s", &zqkTooLong), "Failed: ");
    // A code's description can push a short message over the limit.
    const CZqkException withCode(std::string(kErrorTextBufferSize - 10, 'x'), ENOENT);
    // The description " : (0x2) No such file or directory" has 34 characters, so the whole is 34 -
    // 10 = 24 over the buffer size.
    EXPECT_EQ(UserErrorText(&withCode), "");
}

TEST(ZqkException, ResourceFormsUseTheStringTable)
{
    try {
        ThrowZqkExceptionFromResource(StringId::AnotherInstanceRunning, 0);
        FAIL() << "nothing thrown";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.FormatSystemError(),
                  "Another instance of this application is already running. ");
    }
    EXPECT_EQ(LoadResourceString(61000), "") << "an id without a text";
    EXPECT_EQ(FormatResourceString(StringId::PathIsNotDirectory, "/data"),
              "The path \"/data\" is not a directory. Please remove the file and restart the "
              "application. \n\nThe application will now shut down.");
}

// Filled by RecordBox, which is a plain function and has no state of its own; a test clears it
// before use.
std::vector<MessageBoxRequest> shownBoxes;

// Stands in for the user: keeps a copy of the request and answers OK, so no box has to be shown.
int RecordBox(MessageBoxRequest& request)
{
    shownBoxes.push_back(request);
    return IDOK;
}

TEST(ZqkException, ReportErrorShowsTheTextOrTheStringOfAnEmptyMessage)
{
    SetMessageBoxHook(&RecordBox);
    shownBoxes.clear();
    // The string id is a fallback: it is used for the empty message, while "Disk full" is shown
    // with its own code and text.
    CZqkException(std::string(), 0).ReportError(MB_ICONERROR, StringId::InternalApplicationError);
    CZqkException("Disk full", ENOSPC)
        .ReportError(MB_ICONWARNING, StringId::InternalApplicationError);
    // Removed before the checks, because a failing ASSERT leaves the test at once and would keep
    // the hook in place for later ones.
    SetMessageBoxHook(nullptr);

    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[0].mainInstruction, "Internal application error.");
    EXPECT_EQ(shownBoxes[0].flags, MB_ICONERROR);
    EXPECT_EQ(shownBoxes[1].mainInstruction, "Disk full : (0x1c) No space left on device");
    EXPECT_EQ(shownBoxes[1].flags, MB_ICONWARNING);
    EXPECT_EQ(shownBoxes[1].parent, nullptr);
}

} // namespace
