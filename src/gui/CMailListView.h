// The list of mailing lists and autoresponders in the main window's upper pane: one model under
// an icon/list view and a details view, where lists are created, edited, cloned and deleted.
#pragma once

#include "gui/ApplicationServices.h"
#include "gui/MailingListModel.h"

#include <QWidget>

#include <memory>
#include <vector>

class QListView;
class QStackedLayout;
class QTreeView;
class QItemSelectionModel;

class CMailListView : public QWidget {
public:
    // Viewing modes, as stored in Layout/View.
    enum ViewMode { LargeIcons = 0, Details = 1, SmallIcons = 2, ListMode = 3 };

    CMailListView(DataLayer::CMailingLists& lists, std::shared_ptr<IListSheets> sheets,
                  QWidget* parent);

    MailingListModel& Model() { return *model_; }
    QItemSelectionModel* Selection() const;
    std::vector<int> SelectedRows() const;

    ViewMode GetViewMode() const { return mode_; }
    void SetViewMode(ViewMode mode);
    bool IsAutoArrange() const { return autoArrange_; }
    void SetAutoArrange(bool on);
    // On: sorted by the key ascending; off: unsorted, rows stay where they are.
    void SortBy(MailingListModel::SortKey key, bool on);

    // New lists of a kind (DataLayer::ListKind); they stay only when the sheet is confirmed.
    void NewList(int kind);
    void EditSelected();
    void CloneSelected();
    void DeleteSelected();

    // Placement in the "Layout" settings.
    void RestoreLayout();
    void SaveLayout();

private:
    bool ShowSheet(int recordIndex, bool isNew);
    void KeepNewList(int recordIndex);
    void UndoCreation(int recordIndex);
    void SelectRow(int row);
    void RestoreIconPositions();

    DataLayer::CMailingLists& lists_;
    std::shared_ptr<IListSheets> sheets_;
    MailingListModel* model_;
    QStackedLayout* stack_;
    QListView* iconView_;
    QTreeView* detailsView_;
    ViewMode mode_ = LargeIcons;
    bool autoArrange_ = true;
};
