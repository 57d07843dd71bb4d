// The program's message box as every component calls it. The box itself is drawn by the GUI,
// which registers its implementation with SetMessageBoxHook at start-up (src/controls); code
// without a GUI (the engine in a test, a run without display) gets a log line instead and the
// box's default button, so it never blocks waiting for a user who is not there.
//
// Flags and results keep the values of the Windows message box.
#pragma once

#include <string>
#include <vector>

class QWidget;

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
// The program's own flag: "Ignore" and "Cancel" buttons.
inline constexpr unsigned MB_IGNORECANCEL = 0x1000000;
// The program's own flag: the content is markup that the caller built, with links the box shows
// as links (any outside text in it escaped with EscapeHtml). Without it every text of the box is
// plain text, whatever it holds.
inline constexpr unsigned MB_CONTENTMARKUP = 0x2000000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxButton {
    const char* text; // with "&" before the access key
    int id;
};

// The buttons the flags ask for, in order: Retry/Cancel, Yes/No, Yes/No/Cancel, OK/Cancel,
// Ignore/Cancel, or OK (also for MB_ABORTRETRYIGNORE, which has no buttons of its own).
std::vector<MessageBoxButton> MessageBoxButtons(unsigned flags);
// The id of the default button, the one Enter presses and a run without display answers: the
// second with MB_DEFBUTTON2 (every question that deletes asks so: No, or Cancel), else the first.
int DefaultMessageBoxAnswer(unsigned flags);

enum class MessageBoxIcon { None, Warning, Error, Information };
// Warning for both bits of 0x30, else error for 0x10, else information for 0x40, else none (the
// question flag included).
MessageBoxIcon MessageBoxIconOf(unsigned flags);

struct MessageBoxRequest {
    QWidget* parent = nullptr; // the box is centred on it unless it is minimised
    std::string mainInstruction;
    std::string content;
    std::string details;      // shown in an expandable area when not empty
    std::string checkBoxText; // a check box is shown when not empty
    bool checked = false;     // in: the check box's first state; out: its state at the end
    unsigned flags = MB_OK;
};

// What a window shows of the request's texts (ShownText): the main instruction and the content
// within a screenful each (the content as it is when it is the caller's markup), the details within
// a few pages. A text cut in a label is shown whole in the details; what the details cannot show
// goes to the log, at the level of the box's icon.
MessageBoxRequest ShownMessageBoxTexts(const MessageBoxRequest& request);

// Shows the box modally and returns the id of the button that closed it, IDCANCEL when it was
// closed with Esc or its close button.
using MessageBoxHook = int (*)(MessageBoxRequest& request);
void SetMessageBoxHook(MessageBoxHook hook);

// The box with everything; `checked` (may be null without a check box) is read and written.
int ZqkMessageBox(QWidget* parent, const std::string& mainInstruction, const std::string& content,
                  const std::string& details, const std::string& checkBoxText, bool* checked,
                  unsigned flags);
int ShowMessageWithDetails(QWidget* parent, const std::string& mainInstruction,
                           const std::string& content, const std::string& details, unsigned flags);
int ShowMessageWithContent(QWidget* parent, const std::string& mainInstruction,
                           const std::string& content, unsigned flags);
int ShowMessage(QWidget* parent, const std::string& text, unsigned flags);
// ShowMessage with the string table's text of the id.
int ShowMessageFromResource(QWidget* parent, int stringId, unsigned flags);
