// The "Click-Tracking" tab of the status view: the tracked links with their clicks, and Add,
// Edit, Delete and Refresh. The window is the view of the list presenter, which holds the working
// copy and the selection; every change is saved to "LinkTracker.dat" at once, and an added or
// edited link is then registered with the click-tracking service by a Refresh of every link.
// Refresh talks to the service on a worker thread while the wait dialog shows its progress. A
// command that fails reports its error in a message box; a Refresh that fails part way keeps what
// was synchronised before the failure, in the file and in the list.
//
// The file is read on a worker thread too (it may hold hundreds of thousands of links): until the
// links arrive, the list shows those held before and the commands wait, so that nothing is saved
// over links not yet read.
#pragma once

#include "clicktracking/LinkCollectionEditor.h"
#include "clicktracking/LinkTracker.h"
#include "gui/status/WorkerThreads.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

class CReportCtrl;
class CURLLink;
class QPushButton;
class QSortFilterProxyModel;
class TrackingLinkModel;

inline constexpr int kTrackingLinksHelpContext = 147;

// How the tab reads the file: LinkTracker::LoadSettingUnreadableAside, called on a worker thread.
using TrackingLinkReader = std::function<std::filesystem::path(LinkTracker::CLinkTracker& tracker,
                                                               const std::filesystem::path& file)>;

class CTrackingReportCtrl : public QWidget, public LinkTracker::CLinkCollectionEditor::IView {
public:
    // Starts reading the links of the data folder's file.
    explicit CTrackingReportCtrl(
        QWidget* parent = nullptr,
        TrackingLinkReader readLinks = &LinkTracker::LoadSettingUnreadableAside);
    // Waits for a read still under way.
    ~CTrackingReportCtrl() override;

    // Starts reading the file again; once read, the links show with nothing selected (a load
    // error keeps the links held before; no file, no links).
    void Reload();
    // True from a Reload until its links show.
    bool IsLoading() const { return loading_; }

    void Update(const LinkTracker::CLinkCollectionEditor& editor, int selected) override;

    // The list, and the filter over it that the status view's quick search sets.
    CReportCtrl* Report() const { return report_; }
    QSortFilterProxyModel* Filter() const { return filter_; }
    const LinkTracker::CLinkCollectionEditor& Editor() const { return *editor_; }

    // The commands, as the buttons and keys run them; each reports its own failure.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnRefresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first selected row's link becomes the presenter's selection; false when none is.
    bool TakeSelection();
    // A presenter over the links, with no selection.
    void ResetEditor(LinkTracker::CLinkCollection links);
    struct Loaded;
    // On the GUI thread, with what the read of `generation` gave.
    void TakeLoaded(int generation, Loaded& loaded);
    void SetLoading(bool loading);
    void Save();
    void Refresh();
    // Runs a command, showing its error in a message box; nothing while the file is read.
    template <typename Command> void Run(Command command);

    std::filesystem::path path_;
    TrackingLinkReader readLinks_;
    std::unique_ptr<LinkTracker::CLinkCollectionEditor> editor_; // the links as last stored
    TrackingLinkModel* model_;
    QSortFilterProxyModel* filter_;
    CReportCtrl* report_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* refresh_;
    CURLLink* howToUse_;
    bool loading_ = false;
    int loadGeneration_ = 0; // the latest Reload's; an earlier read's links are dropped
    // Last: goes first, waiting for a read still under way before anything it reports to.
    WorkerThreads readers_;
};
