// The "Click-Tracking" tab of the status view: the tracked links with their clicks, and Add,
// Edit, Delete and Refresh. The window is the view of the list presenter, which holds the working
// copy and the selection; every change is saved to "LinkTracker.dat" at once, and an added or
// edited link is then registered with the click-tracking service by a Refresh of every link.
// Refresh talks to the service on a worker thread while the wait dialog shows its progress. A
// command that fails reports its error in a message box; a Refresh that fails part way keeps what
// was synchronised before the failure, in the file and in the list.
#pragma once

#include "clicktracking/LinkCollectionEditor.h"
#include "clicktracking/LinkTracker.h"

#include <QWidget>

#include <filesystem>
#include <memory>

class CReportCtrl;
class CURLLink;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;

inline constexpr int kTrackingLinksHelpContext = 147;

class CTrackingReportCtrl : public QWidget, public LinkTracker::CLinkCollectionEditor::IView {
public:
    // Reads the links of the data folder's file.
    explicit CTrackingReportCtrl(QWidget* parent = nullptr);
    ~CTrackingReportCtrl() override;

    // Reads the file again (a load error keeps the links held before; no file, no links) and
    // shows the links with nothing selected.
    void Reload();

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
    // A presenter over the tracker's links, with no selection.
    void ResetEditor();
    void Save();
    void Refresh();
    // Runs a command, showing its error in a message box.
    template <typename Command> void Run(Command command);

    std::filesystem::path path_;
    LinkTracker::CLinkTracker tracker_; // the links as last stored
    std::unique_ptr<LinkTracker::CLinkCollectionEditor> editor_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* filter_;
    CReportCtrl* report_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* refresh_;
    CURLLink* howToUse_;
};
