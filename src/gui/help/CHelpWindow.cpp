#include "gui/help/CHelpWindow.h"

#include "gui/help/PagePortion.h"

#include "controls/WindowGeometry.h"
#include "controls/WindowOwnerOnDisplay.h"
#include "controls/WindowStackOnDisplay.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

// A line in the page's place, saying why it is not shown.
QString PageNotShown(const QUrl& page, const QString& why)
{
    const QString where = page.isLocalFile() ? page.toLocalFile() : page.toString();
    return "<p>" + ("The page " + where + " cannot be shown: " + why + ".").toHtmlEscaped() +
           "</p>";
}

// The pages shown here are the program's own (help, upgrade notes, reports of members and their
// actions), and none of them has a picture or a style sheet of its own: the browser opens pages
// that are files and loads nothing else, so a page quoting outside text loads nothing even if a
// picture slipped into it unescaped. Of a page, only what the window lays out at once is read and
// shown (PagePortion.h). Lines break between words only: breaking a long word (a member's name in
// a report) anywhere takes minutes a megabyte.
class PageBrowser : public QTextBrowser {
public:
    explicit PageBrowser(QWidget* parent) : QTextBrowser(parent)
    {
        setWordWrapMode(QTextOption::WordWrap);
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        const QUrl page = source().resolved(name);
        if (type == QTextDocument::HtmlResource) {
            const QString path = page.toLocalFile();
            QFile file(path);
            if (!page.isLocalFile() || !QFileInfo(file).isFile())
                return PageNotShown(page, "it is not a file");
            if (!file.open(QIODevice::ReadOnly))
                return PageNotShown(page, "it cannot be read (" + file.errorString() + ")");
            QString error;
            const QByteArray start = HelpPage::ReadPageStart(file, error);
            if (!error.isEmpty())
                return PageNotShown(page, "it cannot be read (" + error + ")");
            return HelpPage::ShownPortion(start, path);
        }
        // Something to show in its place: given nothing, or no picture, the document reads the
        // named file itself.
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QByteArray();
    }
};

// The window's place with its frame. Qt keeps the frame it measures the first time it is asked;
// measured while the window manager was still framing a new dialog, that frame is 1 by 1 for good
// (seen on a busy machine), and the window alone is nearer the truth.
QRect FrameOf(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    return frame.contains(window.geometry()) ? frame : window.geometry();
}

} // namespace

CHelpWindow::CHelpWindow() : QWidget(nullptr, Qt::Window), browser_(new PageBrowser(this))
{
    setObjectName("helpWindow");
    setWindowTitle("Pursuivo Help");
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("helpToolbar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* style = QApplication::style();
    QAction* back = toolbar->addAction(style->standardIcon(QStyle::SP_ArrowBack), "Back");
    back->setObjectName("actionBack");
    QAction* forward = toolbar->addAction(style->standardIcon(QStyle::SP_ArrowForward), "Forward");
    forward->setObjectName("actionForward");
    // With nowhere to go, the browser does nothing.
    connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
    browser_->setObjectName("helpBrowser");
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(browser_);
    RestorePosition();
    // Every modal window that shows and the owner's end, while the window lives.
    qApp->installEventFilter(this);
}

CHelpWindow::~CHelpWindow()
{
    qApp->removeEventFilter(this);
    SavePosition();
}

void CHelpWindow::Navigate(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    browser_->setSource(url);
}

void CHelpWindow::ShowInFront()
{
    QWidget* modal = QApplication::activeModalWidget();
    placesBefore_.clear(); // the person put it in front
    Attach(modal);
    // The person goes on in the dialog after reading: the window moves only when it would hide it,
    // at its own place or, having none yet (never saved, never shown), where the window manager
    // puts a dialog's window: over the dialog.
    const bool placed =
        testAttribute(Qt::WA_Moved) || testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (modal && modal != this && (!placed || FrameOf(*this).intersects(FrameOf(*modal))))
        PlaceBeside(*modal);
    showNormal();
    TellWindowManagerTheOwner(); // showing clears it
    raise();
    activateWindow();
}

void CHelpWindow::SetProgramCommands(const std::vector<QAction*>& commands)
{
    programCommands_.assign(commands.begin(), commands.end());
    OfferProgramCommands();
}

// A command's keys answer in every window that holds the command. While a modal window is open
// the main window is blocked and its keys do nothing, and so they do here: Ctrl+Q must not end the
// program under an open dialog.
void CHelpWindow::OfferProgramCommands()
{
    for (QAction* command : programCommands_) {
        if (!command)
            continue;
        if (owner_)
            removeAction(command);
        else
            addAction(command);
    }
}

// The window stays a window of its own and is shown all along; only the window it belongs to
// changes, which the window manager keeps it in front of. A modal window is attached to as it
// shows, before it is on the display: the window manager is told once it is.
void CHelpWindow::Attach(QWidget* owner)
{
    if (owner_ == owner)
        return;
    owner_ = owner;
    OfferProgramCommands();
    winId(); // the native window, which the owner's window is set on
    windowHandle()->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
    QMetaObject::invokeMethod(this, &CHelpWindow::TellWindowManagerTheOwner, Qt::QueuedConnection);
}

void CHelpWindow::TellWindowManagerTheOwner()
{
    if (isVisible())
        SetWindowOwnerOnDisplay(*windowHandle(), windowHandle()->transientParent());
}

// A modal window is told that it shows before it blocks any window: the help window passes to it
// then, and is never blocked. The dialog is hidden as it closes (a window manager's minimising is
// no close), and has left the modal windows by then. Hidden, the help window passes to the modal
// window open when it shows again.
bool CHelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && isVisible() && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (type == QEvent::Show && window != this && window->isWindow() && window->isModal()) {
            NotePlaceBefore(*window);
            Attach(window);
        }
        else if (type == QEvent::Hide && window == owner_ && !event->spontaneous())
            PassOnFrom(*window);
    }
    return QWidget::eventFilter(watched, event);
}

// The window passes to the modal window below the one closing, which would block it otherwise, or
// stands alone. While the program has the keyboard (one of its windows is the focus window: the
// active window is reset by the time the dialog hides), the keyboard goes back to the window the
// person opened the dialog from, as it would without help open. On a busy machine that window may
// have had the keyboard on the display all along while Qt took another window for active: a dialog
// that closed before the window manager acted on Qt's request to activate it, or one that opened
// before the window manager gave the window below the keyboard, which Qt then passed on to the
// dialog in its own eyes only. No focus event comes then; a request that Qt hears tells it.
void CHelpWindow::PassOnFrom(const QWidget& closing)
{
    QWidget* below = QApplication::activeModalWidget();
    if (below == &closing)
        below = nullptr;
    QWidget* cameFrom = below                    ? below
                        : closing.parentWidget() ? closing.parentWidget()->window()
                                                 : nullptr;
    const bool ownKeyboard = QGuiApplication::focusWindow() != nullptr;
    Attach(below);
    // Told at once, while the window manager still knows the dialog below: told later, it would
    // take the help window for one of no dialog meanwhile, and the next activation could put it
    // under the main window.
    TellWindowManagerTheOwner();
    if (cameFrom && ownKeyboard &&
        !(cameFrom->windowHandle() && ActivateOnDisplay(*cameFrom->windowHandle())))
        cameFrom->activateWindow();
    GoBackToPlaceBefore(closing);
}

// A dialog shows before the window manager puts it on the display: the help window's place is
// still the one the person left it in.
void CHelpWindow::NotePlaceBefore(QWidget& dialog)
{
    std::erase_if(placesBefore_, [&dialog](const PlaceBefore& place) {
        return !place.dialog || place.dialog == &dialog;
    });
    QWidget* cameFrom = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (!cameFrom || !isVisible() || !cameFrom->windowHandle())
        return;
    if (const std::optional<bool> inFront =
            IsAboveOnDisplay(*windowHandle(), *cameFrom->windowHandle()))
        placesBefore_.push_back({&dialog, cameFrom, *inFront});
}

// Asked after the activation of the window the dialog came from, which a window manager may raise.
void CHelpWindow::GoBackToPlaceBefore(const QWidget& dialog)
{
    for (const PlaceBefore& place : placesBefore_) {
        if (place.dialog == &dialog && place.cameFrom && place.cameFrom->isVisible())
            RestackOnDisplay(*windowHandle(), *place.cameFrom->windowHandle(), place.inFront);
    }
    std::erase_if(placesBefore_, [&dialog](const PlaceBefore& place) {
        return !place.dialog || place.dialog == &dialog;
    });
}

// On the right of the window where the screen has room, else on its left, else over it a little
// down and right, so that both title bars show. The places are of the frames, title bars and all.
void CHelpWindow::PlaceBeside(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect beside = FrameOf(window);
    resize(size().boundedTo(area.size()));
    const QSize frame = FrameOf(*this).size().boundedTo(area.size());
    constexpr int kOverlapOffset = 40;
    int x = beside.right() + 1;
    if (x + frame.width() > area.right() + 1)
        x = beside.left() - frame.width();
    if (x < area.left())
        x = beside.left() + kOverlapOffset;
    const int y = beside.top() + (x == beside.left() + kOverlapOffset ? kOverlapOffset : 0);
    move(std::clamp(x, area.left(), area.right() + 1 - frame.width()),
         std::clamp(y, area.top(), area.bottom() + 1 - frame.height()));
}

void CHelpWindow::RestorePosition()
{
    using namespace Settings::HelpWindow;
    RestoreWindowGeometry(*this, {Left, Top, Width, Height}, QSize(640, 480));
}

void CHelpWindow::SavePosition()
{
    using namespace Settings::HelpWindow;
    SaveWindowGeometry(*this, {Left, Top, Width, Height});
}
