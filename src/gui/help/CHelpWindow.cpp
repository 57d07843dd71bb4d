#include "gui/help/CHelpWindow.h"

#include "controls/WindowGeometry.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The pages shown here are the program's own (help, upgrade notes, reports of members and their
// actions), and none of them has a picture or a style sheet of its own: the browser opens pages
// that are files and loads nothing else, so a page quoting outside text loads nothing even if a
// picture slipped into it unescaped. Lines break between words only: breaking a word of a
// megabyte (a member's name in a report) anywhere takes minutes.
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
        if (type == QTextDocument::HtmlResource && page.isLocalFile() &&
            QFileInfo(page.toLocalFile()).isFile())
            return QTextBrowser::loadResource(type, page);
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
    // A report shown here says so in the title bar.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QString("Pursuivo Help") : title);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(browser_);
    RestorePosition();
}

CHelpWindow::~CHelpWindow()
{
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    SavePosition();
}

void CHelpWindow::Navigate(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    browser_->setSource(url);
}

void CHelpWindow::ShowInFront(QWidget* askedFrom)
{
    QWidget* modal = QApplication::activeModalWidget();
    Attach(modal);
    QWidget* anchor = modal ? modal : askedFrom;
    if (!isVisible() && anchor && anchor != this)
        PlaceBeside(*anchor);
    showNormal();
    raise();
    activateWindow();
}

void CHelpWindow::Attach(QWidget* owner)
{
    if (parentWidget() == owner)
        return;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    const QRect place = geometry();
    const bool shown = isVisible();
    setParent(owner, windowFlags() | Qt::Window); // this hides the window
    setGeometry(place);
    if (owner)
        owner->installEventFilter(this);
    if (shown)
        show();
}

// The dialog is hidden as it closes, before it is destroyed: the window leaves it at once, or it
// would go with it. The dialog has left the modal windows by then.
bool CHelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Hide) {
        QWidget* below = QApplication::activeModalWidget();
        Attach(below != watched ? below : nullptr);
    }
    return QWidget::eventFilter(watched, event);
}

// On the right of the window where the screen has room, else on its left, else over it a little
// down and right, so that both title bars show.
void CHelpWindow::PlaceBeside(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect beside = window.frameGeometry();
    const QSize size = this->size().boundedTo(area.size());
    constexpr int kOverlapOffset = 40;
    int x = beside.right() + 1;
    if (x + size.width() > area.right() + 1)
        x = beside.left() - size.width();
    if (x < area.left())
        x = beside.left() + kOverlapOffset;
    const int y = beside.top() + (x == beside.left() + kOverlapOffset ? kOverlapOffset : 0);
    const QPoint place(std::clamp(x, area.left(), area.right() + 1 - size.width()),
                       std::clamp(y, area.top(), area.bottom() + 1 - size.height()));
    setGeometry(QRect(place, size));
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
