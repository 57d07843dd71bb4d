#include "gui/help/CHelpWindow.h"

#include "controls/WindowGeometry.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

CHelpWindow::CHelpWindow() : QWidget(nullptr, Qt::Window), browser_(new QTextBrowser(this))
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
}

CHelpWindow::~CHelpWindow()
{
    SavePosition();
}

void CHelpWindow::Navigate(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    browser_->setSource(url);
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
