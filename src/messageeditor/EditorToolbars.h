// The message editor's toolbars, built in code: "Message Editor - Main" (commit, preview, file
// commands, attachments, advanced options and the format list) and the body's bars (clipboard;
// font lists and colour; bold, italic, underline; alignment, lists and indent; insertions),
// which wrap onto a second row in a narrow window. Each command is an action named by its
// symbol ("ID_BOLD") with a desktop icon, its caption left as tooltip and accessible name where
// only the icon shows; the window and the editor commands connect to the actions. The HTML-only
// commands are hidden while the body is plain text.
#pragma once

#include <QObject>

#include <map>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QFontComboBox;
class QMainWindow;
class QToolBar;
class QWidget;
class CToolbarRows;

class CEditorToolbars {
public:
    struct Command {
        int id;
        const char* symbol;
        const char* caption;
        const char* tooltip;
        const char* icon; // a freedesktop icon name
    };

    // The toolbars as children of the parent, which places the main bar and the body's rows.
    explicit CEditorToolbars(QWidget* parent);

    QToolBar* MainToolbar() const { return main_; }
    // The body's bars in their rows, the clipboard's first.
    QWidget* BodyRows() const;
    const std::vector<QToolBar*>& BodyToolbars() const { return body_; }
    // The action of a command id (1036 ...), null for an id without one.
    QAction* Action(int id) const;
    QComboBox* FormatCombo() const { return format_; }
    QFontComboBox* FontCombo() const { return font_; }
    QComboBox* FontSizeCombo() const { return fontSize_; }

    // "Send && Close" for a broadcast (save mode 0), "Save && Close" for a stored message;
    // "Preview..." only when the host can send a test.
    void ApplyModes(int saveMode, bool canTestMailing);
    void ShowHtmlCommands(bool show);
    void SetCommandVisible(int id, bool visible);

private:
    QAction* AddCommand(QToolBar* bar, const Command& command);
    void AddFontLists(QToolBar* bar);

    QToolBar* main_;
    CToolbarRows* bodyRows_;
    std::vector<QToolBar*> body_;
    QComboBox* format_;
    QFontComboBox* font_;
    QComboBox* fontSize_;
    std::map<int, QAction*> actions_;
};

// Command ids of the toolbars.
namespace EditorCommand {
inline constexpr int Commit = 1036;
inline constexpr int CommitSend = 1047;
inline constexpr int TestMailing = 1043;
inline constexpr int NewMessage = 1037;
inline constexpr int Open = 1038;
inline constexpr int Save = 1039;
inline constexpr int Attachments = 1040;
inline constexpr int Advanced = 1041;
inline constexpr int Format = 1044;
inline constexpr int Cut = 1049;
inline constexpr int Copy = 1050;
inline constexpr int Paste = 1051;
inline constexpr int FontCombo = 1069;
inline constexpr int FontSizeCombo = 1070;
inline constexpr int FontColor = 1071;
inline constexpr int Bold = 1053;
inline constexpr int Italic = 1054;
inline constexpr int Underline = 1055;
inline constexpr int AlignLeft = 1056;
inline constexpr int AlignCenter = 1057;
inline constexpr int AlignRight = 1058;
inline constexpr int Bullets = 1059;
inline constexpr int Numbering = 1060;
inline constexpr int InsertLink = 1061;
inline constexpr int InsertPicture = 1062;
inline constexpr int InsertHorizontalLine = 1063;
inline constexpr int InsertField = 1064;
inline constexpr int InsertTable = 1065;
inline constexpr int IndentIncrease = 1066;
inline constexpr int IndentDecrease = 1067;
} // namespace EditorCommand
