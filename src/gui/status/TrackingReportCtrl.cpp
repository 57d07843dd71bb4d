#include "gui/status/TrackingReportCtrl.h"

#include "clicktracking/LinkWebServer.h"
#include "clicktracking/TrackingAddress.h"
#include "controls/DialogHelp.h"
#include "controls/ListKeys.h"
#include "controls/ReportCtrl.h"
#include "controls/UrlLink.h"
#include "controls/WorkerWait.h"
#include "engine/TrackingLinkSource.h"
#include "gui/status/LinkEditorDialog.h"
#include "gui/status/TrackingLinkModel.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

#include <memory>

using LinkTracker::CLink;
using LinkTracker::CLinkCollectionEditor;
using LinkTracker::CLinkEditor;

namespace {

QPushButton* NamedButton(const char* text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// The step of the wait window for one Refresh, ended with the guard; its handle lets the worker
// advance the bar.
class RefreshProgress {
public:
    RefreshProgress(QWidget* owner, int total)
        : step_(
              BeginWaitProgress("Synchronizing with the server...", owner, total, WaitBarEveryStep))
    {
    }
    ~RefreshProgress() { EndWaitProgress(); }
    RefreshProgress(const RefreshProgress&) = delete;
    RefreshProgress& operator=(const RefreshProgress&) = delete;
    int Step() const { return step_; }

private:
    int step_;
};

} // namespace

// What a read of the file gives the GUI thread.
struct CTrackingReportCtrl::Loaded {
    LinkTracker::CLinkTracker tracker;
    std::filesystem::path aside; // where an unreadable file was kept
    bool failed = false;         // neither read nor kept aside
};

CTrackingReportCtrl::CTrackingReportCtrl(QWidget* parent, TrackingLinkReader readLinks)
    : QWidget(parent), path_(GetLinkTrackerFilePath()), readLinks_(std::move(readLinks)),
      model_(new TrackingLinkModel(this)), filter_(new QSortFilterProxyModel(this)),
      report_(new CReportCtrl(this)), add_(NamedButton("Add...", "add", this)),
      edit_(NamedButton("Edit...", "edit", this)), delete_(NamedButton("Delete", "delete", this)),
      refresh_(NamedButton("Refresh", "refresh", this)),
      howToUse_(new CURLLink("How can I use these links in my emails?", QString(), this))
{
    setObjectName("clickTracking");
    report_->setObjectName("links");
    howToUse_->setObjectName("howToUse");
    filter_->setSourceModel(model_);
    filter_->setFilterKeyColumn(-1);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    report_->setModel(filter_);
    report_->header()->setSortIndicator(-1, Qt::AscendingOrder); // stored order until sorted
    report_->setSortingEnabled(true);
    report_->header()->setSectionsMovable(false);
    report_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every row is one line: measuring hundreds of thousands of them one by one, as the view
    // otherwise does when the links arrive, held the window for a fifth of a second.
    report_->setUniformRowHeights(true);
    report_->installEventFilter(this);
    SetHelpContext(howToUse_, kTrackingLinksHelpContext);
    howToUse_->SetActivateHandler([] { OpenHelp(kTrackingLinksHelpContext); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add_, edit_, delete_, refresh_})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(howToUse_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(report_);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(report_, &QAbstractItemView::doubleClicked, this, [this] { OnEdit(); });
    ResetEditor({});
    Reload();
}

CTrackingReportCtrl::~CTrackingReportCtrl()
{
    readers_.JoinAll();
    model_->ShowLinks(nullptr);
    if (editor_)
        editor_->SetView(nullptr);
}

// The worker touches no widget: what it read comes back as a queued call, which Qt drops when the
// tab is gone by then (the destructor waits for the worker first).
void CTrackingReportCtrl::Reload()
{
    const int generation = ++loadGeneration_;
    SetLoading(true);
    readers_.Start([this, generation, read = readLinks_, path = path_] {
        auto loaded = std::make_shared<Loaded>();
        try {
            loaded->aside = read(loaded->tracker, path);
        } catch (...) {
            loaded->failed = true; // the reader logged why
        }
        QMetaObject::invokeMethod(
            this, [this, generation, loaded] { TakeLoaded(generation, *loaded); },
            Qt::QueuedConnection);
    });
}

// An unreadable file is kept aside under a new name before any edit could save over it, and the
// person is told where it went; the list then starts empty. A file neither read nor moved leaves
// the links shown before.
void CTrackingReportCtrl::TakeLoaded(int generation, Loaded& loaded)
{
    if (generation != loadGeneration_)
        return;
    if (!loaded.failed) {
        ResetEditor(loaded.tracker.TakeLinks());
    } else {
        editor_->Select(-1);
        editor_->UpdateView();
    }
    SetLoading(false);
    if (!loaded.aside.empty())
        ShowMessageWithContent(
            window(), "The click-tracking links could not be read.",
            "\"" + path_.string() + "\" is damaged or too large. It was kept as \"" +
                loaded.aside.string() + "\", and the list of links starts empty.",
            MB_ICONWARNING);
}

void CTrackingReportCtrl::SetLoading(bool loading)
{
    loading_ = loading;
    for (QPushButton* button : {add_, edit_, delete_, refresh_})
        button->setEnabled(!loading);
}

void CTrackingReportCtrl::ResetEditor(LinkTracker::CLinkCollection links)
{
    model_->ShowLinks(nullptr);
    if (editor_)
        editor_->SetView(nullptr);
    editor_ = std::make_unique<CLinkCollectionEditor>(std::move(links));
    editor_->SetView(this);
    editor_->UpdateView();
}

void CTrackingReportCtrl::Update(const CLinkCollectionEditor& editor, int)
{
    model_->ShowLinks(&editor.GetLinks());
}

bool CTrackingReportCtrl::TakeSelection()
{
    std::vector<int> rows = report_->GetSelectedRowIndexes();
    int index = -1;
    if (!rows.empty())
        index = filter_->mapToSource(filter_->index(rows.front(), 0)).row();
    editor_->Select(index);
    return editor_->GetSelectedIndex() >= 0;
}

template <typename Command> void CTrackingReportCtrl::Run(Command command)
{
    if (loading_)
        return;
    try {
        command();
    } catch (const CZqkException& error) {
        ShowMessage(window(), UserErrorText(&error), MB_ICONERROR);
    } catch (const std::exception& error) {
        ShowMessageWithContent(window(), "An error occurred.", error.what(), MB_ICONERROR);
    }
}

void CTrackingReportCtrl::OnAdd()
{
    Run([this] {
        CLinkEditor link{CLink()};
        CLinkEditorDialog dialog(link, window());
        if (dialog.exec() != QDialog::Accepted)
            return;
        editor_->Add(link.GetLink());
        editor_->UpdateView();
        Save();
        Refresh();
    });
}

void CTrackingReportCtrl::OnEdit()
{
    Run([this] {
        if (!TakeSelection())
            return;
        CLinkEditor link(editor_->GetSelected());
        CLinkEditorDialog dialog(link, window());
        if (dialog.exec() != QDialog::Accepted)
            return;
        editor_->SetSelected(link.GetLink());
        editor_->UpdateView();
        Save();
        Refresh();
    });
}

void CTrackingReportCtrl::OnDelete()
{
    Run([this] {
        if (!TakeSelection())
            return;
        if (ShowMessageWithContent(window(), "Delete this link?",
                                   "All tracking information will be lost.",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        editor_->RemoveSelected();
        editor_->UpdateView();
        Save();
    });
}

void CTrackingReportCtrl::OnRefresh()
{
    Run([this] { Refresh(); });
}

void CTrackingReportCtrl::Save()
{
    editor_->GetLinks().Save(path_);
}

// The worker works on a copy and touches no widget; the GUI thread takes the result, which
// after a failure is the links synchronised before it, as the file now holds them.
void CTrackingReportCtrl::Refresh()
{
    LinkTracker::CLinkTracker working;
    working.SetLinks(editor_->GetLinks());
    const std::string address = LinkTracker::GetServiceAddress();
    std::exception_ptr failure;
    {
        RefreshProgress progress(window(), working.GetLinks().GetCount());
        const int step = progress.Step();
        try {
            RunWorkerWhilePumping([&working, &address, step, path = path_] {
                LinkTracker::LinkWebServer server(address,
                                                  [step] { AdvanceWaitProgress(step, 1); });
                LinkTracker::SynchronizeAndSave(working, server, path);
            });
        } catch (...) {
            failure = std::current_exception();
        }
    }
    ResetEditor(working.TakeLinks());
    if (failure)
        std::rethrow_exception(failure);
}

bool CTrackingReportCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == report_ && HandleListEditKeys(
                                  event, [this] { OnEdit(); }, [this] { OnDelete(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}
