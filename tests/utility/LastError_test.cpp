/*
 * Checks how error texts are built, stored and handed on. A message is kept for each thread until
 * another replaces it, and exceptions, system codes and source locations are turned into text
 * around that store. CallEx ties them together: it runs a callable, returns false if it throws,
 * and leaves the reason as the thread's last message.
 */
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

TEST(LastError, IsPerThreadAndStaysUntilReplaced)
{
    ClearLastErrorMessage();
    SetLastErrorMessage("main %d", 1);

    std::string seenByOther = "unset";
    // Both start with values the thread must overwrite, so a lambda that did nothing would fail
    // the test.
    bool otherHad = true;
    std::thread other([&] {
        otherHad = HasLastErrorMessage();
        seenByOther = GetLastErrorMessage();
        SetLastErrorMessage("other");
    });
    // The join must come before the checks: the thread writes the captured locals without a lock.
    other.join();

    EXPECT_FALSE(otherHad);
    EXPECT_EQ(seenByOther, "");
    EXPECT_EQ(GetLastErrorMessage(), "main 1");
    EXPECT_EQ(GetLastErrorMessage(), "main 1") << "reading must not clear";

    // An empty format, called through a pointer: both compilers' format checks object to it.
    void (*const setMessage)(const char*, ...) = &SetLastErrorMessage;
    // Setting an empty text counts as having no message.
    setMessage("");
    EXPECT_FALSE(HasLastErrorMessage());
}

TEST(LastError, ExceptionTextIsStoredAsItStands)
{
    // The percent sign must not be taken for a format, and CR and LF each become one space, hence
    // the two spaces in the result.
    std::runtime_error withPercent("100% done\r\nnext");
    SetLastErrorMessageFromException(&withPercent);
    EXPECT_EQ(GetLastErrorMessage(), "100% done  next");

    SetLastErrorMessageFromException(nullptr);
    std::runtime_error empty("");
    SetLastErrorMessageFromException(&empty);
    EXPECT_EQ(GetLastErrorMessage(), "100% done  next") << "no message leaves the old text";
}

TEST(LastError, SystemErrorTexts)
{
    EXPECT_EQ(FormatWin32Error(0), "");
    // The code is printed in hex after the text, while CZqkException below puts it before: EACCES
    // is 13, so 0xd. Code 0 adds nothing in either form.
    EXPECT_EQ(FormatWin32Error(ENOENT), "No such file or directory (0x2)");
    EXPECT_EQ(FormatSourceLocation("a/b.cpp", 12), "a/b.cpp (12)");

    CZqkException error("Cannot open", EACCES);
    EXPECT_EQ(error.GetErrorMessage(), "Cannot open : (0xd) Permission denied");
    EXPECT_EQ(CZqkException("Plain", 0).GetErrorMessage(), "Plain");
}

TEST(LastError, InternalErrorTextsNameTheCaller)
{
    SetSupportAddress("https://help.test");
    // The text names the line of the call itself, so the call must stay directly below this
    // statement.
    int line = __LINE__ + 1;
    std::string text = InvalidArgumentsText();
    EXPECT_EQ(text, FormatSourceLocation(__FILE__, line) +
                        " : An internal error has occurred. Invalid arguments have been passed to "
                        "the function. Please visit https://help.test to get support. Please "
                        "refer to the product name and version.");
    EXPECT_TRUE(UnspecifiedExceptionText().ends_with("version.: Unspecified exception"));
    // Users see the path inside the source tree, not the folder it was built in.
    EXPECT_TRUE(text.starts_with("tests/utility/LastError_test.cpp (")) << text;
}

TEST(LastError, CallExFollowsTheConvention)
{
    SetLastErrorMessage("older");
    EXPECT_TRUE(CallEx("WorkEx", [] {}));
    EXPECT_EQ(GetLastErrorMessage(), "older") << "success keeps the older text";

    EXPECT_FALSE(CallEx("WorkEx", [] { ThrowZqkException("Disk full", ENOSPC); }));
    EXPECT_EQ(GetLastErrorMessage(), "Disk full : (0x1c) No space left on device");

    // An int carries no text, so the name given to CallEx is used; the exception above is stored
    // without that name.
    EXPECT_FALSE(CallEx("WorkEx", [] { throw 42; }));
    EXPECT_EQ(GetLastErrorMessage(), "WorkEx: Unspecified exception");
}

TEST(ZqkException, FormatExceptionMessage)
{
    CZqkException error("Broken", 0);
    EXPECT_EQ(FormatExceptionMessage("Failed: %s.", &error), "Failed: Broken.");
    EXPECT_EQ(FormatExceptionMessage("Failed: %s.", nullptr), "");
    // The message is a string, so a format that starts with %d is refused with an empty result.
    EXPECT_EQ(FormatExceptionMessage("%d %s", &error), "");
}
