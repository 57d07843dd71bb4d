// The log of the account test dialogs: one line per step, in three classes (information, success,
// error), kept for as long as the dialog is open. Lines are HTML; callers escape outside text
// (what the user typed, what a server said) before it goes in.
#pragma once

#include <QTextBrowser>

#include <string>

class TestLogPane : public QTextBrowser {
public:
    explicit TestLogPane(QWidget* parent = nullptr);

    void AddInfo(const std::string& html);
    void AddSuccess(const std::string& html);
    void AddError(const std::string& html);

private:
    void AddLine(const char* colour, const std::string& html);
};
