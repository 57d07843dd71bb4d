// The message editor's commands behind its toolbars: message files (New, Open, Save As), the
// format switch, attachments and message options, the clipboard, formatting, fonts and colour,
// and the insertion of links, pictures, data fields and tables. Formatting is the browser's
// editing commands on the HTML body; what is decided here is which files are read and written,
// how the format switch treats the message, how a link is made at the selection and the HTML
// of a table.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class CMessageEditorWindow;
class QString;

class CEditorCommands {
public:
    // Connects the toolbars' commands of the window, which owns this object.
    explicit CEditorCommands(CMessageEditorWindow& window);

    void NewMessage();
    void Open();
    void OpenFile(const std::filesystem::path& file);
    void SaveAs();
    void SaveFile(std::filesystem::path file);
    // 0 HTML, 1 plain text, as the format list orders them.
    void SwitchFormat(int format);
    void Attachments();
    void Advanced();

    // "cut", "copy" or "paste".
    void Clipboard(const std::string& command);
    void Format(int commandId);
    void FontName(const QString& name);
    void FontSize(const QString& size);
    void FontColor();
    // The font boxes follow the selection of the HTML body.
    void RefreshFontBoxes();
    // After the HTML body has been loaded: the boxes follow it from now on.
    void OnHtmlBodyShown();
    void InsertLink();
    void InsertPicture();
    void InsertField();
    void InsertTable();

private:
    void Connect();
    // Runs the command; an error reaches the user under the failure's title.
    void Guarded(const char* failure, const std::function<void()>& command);

    CMessageEditorWindow& window_;
    bool switching_ = false;
    bool refreshQueued_ = false;
    const void* watched_ = nullptr; // the body whose selection the font boxes follow
};

// The table the Insert Table command inserts for the property dialog's values.
std::string TableHtml(int rows, int columns, const std::string& width, const std::string& padding,
                      const std::string& spacing, const std::string& border,
                      const std::string& background);
