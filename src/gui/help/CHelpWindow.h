// The program's own help window: HTML pages (the notes of a configuration upgrade among them)
// with Back and Forward, keeping its place in the "Help Window" settings.
#pragma once

#include <QWidget>

class QTextBrowser;

class CHelpWindow : public QWidget {
public:
    CHelpWindow();
    ~CHelpWindow() override;

    void Navigate(const QString& address);
    QTextBrowser* Browser() const { return browser_; }

private:
    void RestorePosition();
    void SavePosition();

    QTextBrowser* browser_;
};
