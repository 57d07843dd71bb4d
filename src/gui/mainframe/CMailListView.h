// The list of mailing lists and autoresponders in the main window's upper pane: one model under
// an icon/list view and a details view, where lists are created, edited, cloned and deleted.
#pragma once

#include "gui/mainframe/CMainFrameView.h"
#include "gui/mainframe/MailingListModel.h"
#include "gui/services/ApplicationServices.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QListView;
class QStackedLayout;
class QTreeView;
class QItemSelectionModel;
class QMenu;

inline constexpr int kCloneCommand = 32886;
inline constexpr const char* kEmptyListText =
    "There are no items in this view.\nClick New to create a new autoresponder or mailing list.";

class CMailListView : public QWidget, public CMainFrameView {
public:
    // What the main frame hears of the list.
    class IEventHandler {
    public:
        virtual ~IEventHandler() = default;
        // A row or the background was double-clicked.
        virtual void OnItemDoubleClicked() = 0;
        virtual void OnKeyDown(int key) = 0;
    };

    // Viewing modes, as stored in Layout/View.
    enum ViewMode { LargeIcons = 0, Details = 1, SmallIcons = 2, ListMode = 3 };

    CMailListView(DataLayer::CMailingLists& lists, std::shared_ptr<IListSheets> sheets,
                  QWidget* parent);

    void SetEventHandler(IEventHandler* handler) { eventHandler_ = handler; }
    // Where the commands of the context menus go (the main frame's command handler).
    void SetCommandSink(std::function<void(int command)> sink) { commandSink_ = std::move(sink); }

    bool IsCommandEnabled(int command) override;
    void ExecuteCommand(int command) override;
    std::vector<std::shared_ptr<CNewItem>> GetNewItemKinds() override;

    // The menu of the selected rows, or the New/View/Arrange menu without a selection, with its
    // items enabled by IsCommandEnabled; the caller shows it.
    std::unique_ptr<QMenu> CreateContextMenu();
    // At a point of the list, or without one at the first selected row.
    void ShowContextMenu(std::optional<QPoint> point = std::nullopt);
    // A click on the header of column 0 (name) or 1 (description): that key, or the other
    // direction when it is already the key.
    void OnHeaderClicked(int column);
    // An icon was dropped where the user wanted it: the rows are no longer sorted.
    void OnIconDropped();

    MailingListModel& Model() { return *model_; }
    QListView* IconView() const { return iconView_; }
    QTreeView* DetailsView() const { return detailsView_; }
    QItemSelectionModel* Selection() const;
    std::vector<int> SelectedRows() const;
    // The row Edit opens: the one selected row, or with none selected the current row, as Enter
    // opens a list view's current item.
    std::optional<int> EditedRow() const;

    ViewMode GetViewMode() const { return mode_; }
    void SetViewMode(ViewMode mode);
    bool IsAutoArrange() const { return autoArrange_; }
    void SetAutoArrange(bool on);
    // On: sorted by the key ascending; off: unsorted, rows stay where they are.
    void SortBy(MailingListModel::SortKey key, bool on);
    // Refills the rows from the lists, with the saved sort order and nothing selected; the first
    // row is the current one.
    void Reload();

    // New lists of a kind (DataLayer::ListKind); they stay only when the sheet is confirmed.
    void NewList(int kind);
    void EditSelected();
    void CloneSelected();
    void DeleteSelected();
    // The question before a delete: the list's name, or how many, and the members that go.
    std::string DeleteQuestion(const std::vector<int>& rows) const;

    // Placement in the "Layout" settings.
    void RestoreLayout();
    void SaveLayout();

private:
    bool ShowSheet(int recordIndex, bool isNew);
    void KeepNewList(int recordIndex);
    void UndoCreation(int recordIndex);
    void SelectRow(int row);
    void RestoreIconPositions();
    void UpdateMovement();
    bool eventFilter(QObject* watched, QEvent* event) override;

    DataLayer::CMailingLists& lists_;
    std::shared_ptr<IListSheets> sheets_;
    MailingListModel* model_;
    QStackedLayout* stack_;
    QListView* iconView_;
    QTreeView* detailsView_;
    ViewMode mode_ = LargeIcons;
    bool autoArrange_ = true;
    IEventHandler* eventHandler_ = nullptr;
    std::function<void(int)> commandSink_;
};
