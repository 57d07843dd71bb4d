// The program's own help window, captioned "Pursuivo Help": HTML pages (the notes of a
// configuration upgrade, a report no browser showed, among them) with Back and Forward, keeping
// its place and size in the "Help Window" settings.
//
// A modal dialog blocks every window but its own: help must be read, scrolled, moved and closed
// while a dialog stays open, whether it was asked for from the dialog or was open before it. So
// while a modal window is open the help window belongs to the newest one (its transient window:
// not blocked by it), from the moment that window shows; when the dialog closes, the help window
// stays open and passes to the modal window below, or stands alone, and the keyboard goes back to
// the window the dialog was opened from. Then it goes back to its place in the stack of windows,
// in front of that window or behind it as it was when the dialog showed, unless the person asked
// for help from the dialog meanwhile.
//
// The program's command keys (Ctrl+Q among them) answer in the help window as in the main window,
// while no modal window holds the program.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QAction;
class QTextBrowser;

class CHelpWindow : public QWidget {
public:
    CHelpWindow();
    ~CHelpWindow() override;

    void Navigate(const QString& address);
    QTextBrowser* Browser() const { return browser_; }

    // Shows the window where it was, in front and active; in front of the modal window open now,
    // and beside it where the screen has room when the window would hide it there.
    void ShowInFront();
    // The main window's commands whose keys answer here too.
    void SetProgramCommands(const std::vector<QAction*>& commands);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RestorePosition();
    void SavePosition();
    // Makes the window belong to `owner` (none: standing alone).
    void Attach(QWidget* owner);
    void TellWindowManagerTheOwner();
    void PassOnFrom(const QWidget& closing);
    void NotePlaceBefore(QWidget& dialog);
    void GoBackToPlaceBefore(const QWidget& dialog);
    void PlaceBeside(const QWidget& window);
    void OfferProgramCommands();

    QTextBrowser* browser_;
    QPointer<QWidget> owner_;
    // For each open dialog, the window it came from and whether the help window lay in front of
    // that window when the dialog showed.
    struct PlaceBefore {
        QPointer<QWidget> dialog;
        QPointer<QWidget> cameFrom;
        bool inFront;
    };
    std::vector<PlaceBefore> placesBefore_;
    std::vector<QPointer<QAction>> programCommands_;
};
