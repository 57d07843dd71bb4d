// Typing several entries at once: one text box whose content is split at the separators into
// entries, in typed order, empty ones dropped.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;

class CListEntryDialog : public QDialog {
public:
    // `separators`: the characters between entries.
    CListEntryDialog(const QString& caption, const QString& prompt, std::string separators,
                     QWidget* parent = nullptr);

    // The entries after OK.
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    void OnOk();

    std::string separators_;
    QPlainTextEdit* text_;
    std::vector<std::string> entries_;
};

// Blanks, line ends, ';' and ',': the separators of e-mail addresses.
inline constexpr const char* kAddressSeparators = " \t\r\n;,";
