// The Follow-ups page of a list's sheet: the sequence of follow-ups in sending order in a grid
// (name and interval), with add, edit, delete, move up and down, and a test send of the selected
// follow-ups. A thin view over FollowUpsEditor; the sequence is written on a worker thread when
// the sheet is confirmed, and only when it was changed.
#pragma once

#include "editors/FollowUpsEditor.h"
#include "lists/CListPropertyPage.h"

class CReportCtrl;
class QPushButton;
class QStandardItemModel;

class CListFollowUpsProp : public CListPropertyPage {
public:
    static constexpr int gridId = 1044;

    explicit CListFollowUpsProp(const DataLayer::CMailingList& list);

    bool IsModified() override { return editor_.IsModified(); }
    void Commit() override;
    void OnSheetOk() override;

    FollowUpsEditor& Editor() { return editor_; }

    void Add();
    void Edit();
    void Delete();
    void MoveUp() { MoveSelection(-1); }
    void MoveDown() { MoveSelection(+1); }
    void SendPreview();

protected:
    void BuildPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* AddButton(const char* text, const char* name, void (CListFollowUpsProp::*run)());
    void FillRows();
    void ReadControls();
    bool OpenDialog(DataLayer::CFollowUpInMem& followUp, int ownIndex);
    void MoveSelection(int step);
    bool SaveBeforePreview();

    FollowUpsEditor editor_;
    CReportCtrl* grid_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* moveUp_ = nullptr;
    QPushButton* moveDown_ = nullptr;
    QPushButton* preview_ = nullptr;
};
