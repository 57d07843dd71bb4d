#include "utility/runtime/MessageBox.h"

#include "utility/log/LogFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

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
    SetMessageBoxHook(nullptr);
    bool checked = true;
    EXPECT_EQ(ZqkMessageBox(nullptr, "Delete the list?", "It has 12 members.", "", "Don't ask",
                            &checked, MB_YESNO | MB_ICONWARNING),
              IDYES);
    EXPECT_TRUE(checked);
    EXPECT_EQ(ShowMessage(nullptr, "Done.", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(ShowMessage(nullptr, "Delete the list?", MB_YESNO | MB_DEFBUTTON2), IDNO);
    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    EXPECT_NE(log.find("[WARNING]     Message (no display, answered 6): Delete the list? It has 12 "
                       "members."),
              std::string::npos)
        << log;
}

MessageBoxRequest seen;

TEST(MessageBox, TheRegisteredHookGetsTheRequest)
{
    SetMessageBoxHook([](MessageBoxRequest& request) {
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

    EXPECT_EQ(ShowMessageWithContent(nullptr, "M", "C", MB_OK), IDNO);
    EXPECT_EQ(seen.details, "");
    EXPECT_EQ(seen.checkBoxText, "");
    EXPECT_EQ(ShowMessage(nullptr, "Text", MB_OK), IDNO);
    EXPECT_EQ(seen.mainInstruction, "Text");
    EXPECT_EQ(seen.content, "");
    SetMessageBoxHook(nullptr);
}

} // namespace
