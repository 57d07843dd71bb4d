/*
 * Builds the status page from a caption, a search field and four tabs, and passes search text and
 * resets on to the pages. Each page is created only if its source is there; otherwise a disabled
 * placeholder takes its tab. The page pointers stay null in that case, so the methods that fan out
 * to the pages check them, except for the event log, which the constructor creates in every case.
 */
#include "gui/status/CStatusView.h"

#include "gui/status/CEventLogCtrl.h"
#include "gui/status/CIncomingMailReportCtrl.h"
#include "gui/status/COutgoingMailReportCtrl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kCaptionHeight = 22;

QLabel* MakeCaption(QWidget* parent)
{
    auto* caption = new QLabel("Status", parent);
    caption->setObjectName("statusCaption");
    caption->setFixedHeight(kCaptionHeight);
    caption->setAutoFillBackground(true);
    caption->setIndent(4);
    QPalette palette = caption->palette();
    // A pair the palette itself keeps readable, light or dark.
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    caption->setPalette(palette);
    return caption;
}

// A tab whose page is not there: shown, and disabled.
QWidget* MissingPage(const char* text, QWidget* parent)
{
    auto* page = new QLabel(text, parent);
    page->setAlignment(Qt::AlignCenter);
    return page;
}

} // namespace

CStatusView::CStatusView(const StatusViewSources& sources, const ApplicationServices& services,
                         QWidget* parent)
    : QWidget(parent), quickSearch_(new QLineEdit(this)), tabs_(new QTabWidget(this))
{
    setObjectName("statusView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    // Keeps the layout from forcing its minimum size on the view, so a surrounding pane can make
    // it smaller than the tabs would ask for.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(MakeCaption(this));
    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel("&Quick search:", this);
    // The buddy makes the label's mnemonic, Alt+Q, move the focus to the search field.
    searchLabel->setBuddy(quickSearch_);
    quickSearch_->setObjectName("quickSearch");
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(quickSearch_, 1);
    layout->addLayout(searchRow);
    tabs_->setObjectName("statusTabs");
    layout->addWidget(tabs_, 1);

    if (sources.incoming)
        incoming_ = new CIncomingMailReportCtrl(*sources.incoming, tabs_);
    AddPage(IncomingTab, incoming_, "Incoming Mail");
    // Both are needed, as the page takes them by reference. The templates and editors may be null,
    // which only disables message editing there.
    if (sources.jobs && sources.lists)
        outgoing_ = new COutgoingMailReportCtrl(*sources.jobs, *sources.lists, sources.templates,
                                                services.messageEditors, tabs_);
    AddPage(OutgoingTab, outgoing_, "Outgoing Mail");
    eventLog_ = new CEventLogCtrl(tabs_);
    AddPage(EventLogTab, eventLog_, "Event Log");
    // Two things can be absent: the factory itself, and the page it returns. Either way AddPage()
    // gets a null widget.
    if (services.createClickTrackingPage)
        clickTracking_ = services.createClickTrackingPage();
    AddPage(ClickTrackingTab, clickTracking_ ? clickTracking_->Widget() : nullptr,
            "Click-Tracking");
    tabs_->setCurrentIndex(IncomingTab);
    connect(quickSearch_, &QLineEdit::textChanged, this, [this] { ApplyQuickSearch(); });
}

CStatusView::~CStatusView() = default;

void CStatusView::AddPage(Tab tab, QWidget* page, const char* caption)
{
    // A missing page still takes up its index, so the tab numbers match the Tab values whichever
    // sources are given.
    const bool missing = page == nullptr;
    if (missing)
        page = MissingPage("Not available.", tabs_);
    tabs_->insertTab(int(tab), page, caption);
    tabs_->setTabEnabled(int(tab), !missing);
}

int CStatusView::ApplyQuickSearch()
{
    const QString text = quickSearch_->text();
    int changed = 0;
    // The casts give the three pointers one common type for the list; a null pointer stays null
    // through them and is skipped. The result counts the pages whose SetFilterText() returned
    // true, so with two of them it is 2.
    for (CFilteredReportCtrl* report :
         {static_cast<CFilteredReportCtrl*>(incoming_), static_cast<CFilteredReportCtrl*>(outgoing_),
          static_cast<CFilteredReportCtrl*>(eventLog_)})
        if (report && report->SetFilterText(text))
            ++changed;
    if (clickTracking_ && clickTracking_->SetFilterText(text))
        ++changed;
    return changed;
}

// The outgoing page is not touched: its rows follow the live report, which sends its own reset.
void CStatusView::ResetPages()
{
    if (incoming_)
        incoming_->Reset();
    eventLog_->Reset();
    if (clickTracking_)
        clickTracking_->Reload();
}
