/*
 * Checks how message box flags turn into buttons, an icon and a default answer, and how a request
 * reaches whoever displays it. The flag tests call the pure functions directly. The others go
 * through ZqkMessageBox and its ShowMessage variants, which pass a MessageBoxRequest to the
 * registered hook, or answer with the default and write to the log when there is none. The hook is
 * shared state across the process, so a test that depends on it sets it first. The last test
 * covers the shortening of long texts without showing a box.
 */
#include "utility/runtime/MessageBox.h"

#include "utility/log/LogFile.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reduces the buttons to their ids, in the order they are offered, so that a case can be compared
// with a plain list.
std::vector<int> ButtonIds(unsigned flags)
{
    std::vector<int> ids;
    for (const MessageBoxButton& button : MessageBoxButtons(flags))
        ids.push_back(button.id);
    return ids;
}

TEST(MessageBox, ButtonsAndIconsFollowTheFlags)
{
    struct Case {
        unsigned flags;
        std::vector<int> buttons;
        int defaultAnswer;
        MessageBoxIcon icon;
    };
    // MB_DEFBUTTON2 with a single button falls back to that button. The question icon maps to
    // None, unlike warning, error and information. MB_ABORTRETRYIGNORE on its own gives just OK,
    // and adding MB_IGNORECANCEL gives Ignore and Cancel.
    const Case cases[] = {
        {0, {IDOK}, IDOK, MessageBoxIcon::None},
        {MB_DEFBUTTON2, {IDOK}, IDOK, MessageBoxIcon::None},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, MessageBoxIcon::None},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, MessageBoxIcon::None},
        {MB_IGNORECANCEL | MB_ICONWARNING, {IDIGNORE, IDCANCEL}, IDIGNORE,
         MessageBoxIcon::Warning},
        {MB_RETRYCANCEL | MB_ICONERROR, {IDRETRY, IDCANCEL}, IDRETRY, MessageBoxIcon::Error},
        {MB_YESNOCANCEL | MB_ICONINFORMATION, {IDYES, IDNO, IDCANCEL}, IDYES,
         MessageBoxIcon::Information},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, MessageBoxIcon::None},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, MessageBoxIcon::None},
        {MB_ABORTRETRYIGNORE, {IDOK}, IDOK, MessageBoxIcon::None},
        {MB_ABORTRETRYIGNORE | MB_IGNORECANCEL, {IDIGNORE, IDCANCEL}, IDIGNORE,
         MessageBoxIcon::None},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ButtonIds(test.flags), test.buttons) << std::hex << test.flags;
        EXPECT_EQ(DefaultMessageBoxAnswer(test.flags), test.defaultAnswer) << std::hex << test.flags;
        EXPECT_EQ(MessageBoxIconOf(test.flags), test.icon) << std::hex << test.flags;
    }
    EXPECT_STREQ(MessageBoxButtons(MB_RETRYCANCEL).front().text, "&Retry");
}

TEST(MessageBox, WithoutADisplayTheDefaultAnswersAndTheLogKeepsTheText)
{
    // With no hook registered, the call must return at once with the default answer instead of
    // waiting for a user.
    SetMessageBoxHook(nullptr);
    bool checked = true;
    EXPECT_EQ(ZqkMessageBox(nullptr, "Delete the list?", "It has 12 members.", "", "Don't ask",
                            &checked, MB_YESNO | MB_ICONWARNING),
              IDYES);
    // The default answer leaves the caller's check box value as it was.
    EXPECT_TRUE(checked);
    EXPECT_EQ(ShowMessage(nullptr, "Done.", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(ShowMessage(nullptr, "Delete the list?", MB_YESNO | MB_DEFBUTTON2), IDNO);
    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    // The 6 is IDYES, the default of the first call above. The main text and the content are
    // joined by a space into one log line.
    EXPECT_NE(log.find("[WARNING]     Message (no display, answered 6): Delete the list? It has 12 "
                       "members."),
              std::string::npos)
        << log;
}

// Lives outside the test because the hook is a lambda without captures and can reach only
// non-local variables.
MessageBoxRequest seen;

TEST(MessageBox, TheRegisteredHookGetsTheRequest)
{
    SetMessageBoxHook([](MessageBoxRequest& request) {
        // The copy is taken before the flip, so seen.checked keeps the incoming false while the
        // caller's variable ends up true.
        seen = request;
        request.checked = !request.checked;
        return IDNO;
    });
    bool checked = false;
    EXPECT_EQ(ZqkMessageBox(nullptr, "Main", "Content", "Details", "Check", &checked, MB_YESNO),
              IDNO);
    EXPECT_TRUE(checked);
    EXPECT_EQ(seen.mainInstruction, "Main");
    EXPECT_EQ(seen.content, "Content");
    EXPECT_EQ(seen.details, "Details");
    EXPECT_EQ(seen.checkBoxText, "Check");
    EXPECT_FALSE(seen.checked);
    EXPECT_EQ(seen.flags, MB_YESNO);

    // The shorter calls must fill the fields they don't take with empty texts; the values left
    // from the call above would show up here otherwise.
    EXPECT_EQ(ShowMessageWithContent(nullptr, "M", "C", MB_OK), IDNO);
    EXPECT_EQ(seen.details, "");
    EXPECT_EQ(seen.checkBoxText, "");
    EXPECT_EQ(ShowMessage(nullptr, "Text", MB_OK), IDNO);
    EXPECT_EQ(seen.mainInstruction, "Text");
    EXPECT_EQ(seen.content, "");
    // Takes the hook out again so that later tests in this process don't get its IDNO.
    SetMessageBoxHook(nullptr);
}

// A label shows a screenful; a text cut there shows whole in the details, and what the details
// cannot show either is in the log. The program's markup is the caller's and stays as it is.
TEST(MessageBox, ATextTooLongForItsPlaceIsWholeInTheDetailsOrTheLog)
{
    MessageBoxRequest request;
    request.mainInstruction = "1200 rows were not imported.";
    for (int row = 0; row < 30; ++row)
        request.content += "Not an e-mail address: \"row " + std::to_string(row) + "\"\n";
    request.flags = MB_ICONWARNING;
    testsupport::LogCapture log;
    MessageBoxRequest shown = ShownMessageBoxTexts(request);
    EXPECT_EQ(shown.mainInstruction, request.mainInstruction);
    // Of 30 lines, rows 0 to 19 are shown. Those 20 lines have 19 line ends between them, and the
    // ellipsis stands where the twentieth would be.
    EXPECT_EQ(std::count(shown.content.begin(), shown.content.end(), '\n'), 19);
    EXPECT_TRUE(shown.content.ends_with("\"row 19\"\u2026"));
    // The request had no details of its own, so the whole text goes there: main instruction, an
    // empty line, then the uncut content.
    EXPECT_EQ(shown.details, request.mainInstruction + "\n\n" + request.content);
    // Nothing is logged as long as the details hold the whole text.
    EXPECT_TRUE(log.Taken().empty());

    // Now the details are too long themselves: 20000 characters are cut to 16000 plus an ellipsis,
    // so the log must hold what the box can't show.
    request.details = std::string(20000, 'd');
    shown = ShownMessageBoxTexts(request);
    EXPECT_EQ(shown.details.size(), 16000 + std::string("\u2026").size());
    const std::vector<std::string> lines = log.Taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[WARNING]"), std::string::npos);
    // Row 29 lies past the cut in the content, so finding it proves that the log got the uncut
    // content as well as the uncut details.
    EXPECT_NE(lines[0].find("\"row 29\""), std::string::npos);
    EXPECT_NE(lines[0].find(request.details), std::string::npos);

    request = {};
    // Cutting markup could drop the closing tag, so 2000 characters on a single line pass through
    // unchanged when MB_CONTENTMARKUP is set.
    request.content = "<a href=\"https://example.org/\">" + std::string(2000, 'x') + "</a>";
    request.flags = MB_CONTENTMARKUP;
    EXPECT_EQ(ShownMessageBoxTexts(request).content, request.content);
}

} // namespace
