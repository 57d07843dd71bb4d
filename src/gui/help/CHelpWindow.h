// The program's own help window: HTML pages (the notes of a configuration upgrade, a report no
// browser showed, among them) with Back and Forward, keeping its size in the "Help Window"
// settings.
//
// A modal dialog blocks every window but its own: help asked for from a dialog must be read,
// scrolled and clicked while the dialog stays open. So while a modal window is open the help
// window is a window of that dialog (in front of it, and not blocked by it); when the dialog
// closes, the help window stays open and passes to the modal window below, or stands alone.
#pragma once

#include <QWidget>

class QTextBrowser;

class CHelpWindow : public QWidget {
public:
    CHelpWindow();
    ~CHelpWindow() override;

    void Navigate(const QString& address);
    QTextBrowser* Browser() const { return browser_; }

    // Shows the window in front of the modal window open now, else of `askedFrom`: beside it
    // where the screen has room when the window was hidden, and active.
    void ShowInFront(QWidget* askedFrom);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RestorePosition();
    void SavePosition();
    // Makes the window a window of `owner` (none: standing alone), keeping its place and whether
    // it is shown.
    void Attach(QWidget* owner);
    void PlaceBeside(const QWidget& window);

    QTextBrowser* browser_;
};
