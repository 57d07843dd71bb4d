// The Custom Fields page of a list's sheet: the list's own named values (not its subscribers'),
// which its messages insert as merge fields. The page edits a copy in memory and writes the
// fields back in their order when the sheet is confirmed.
#pragma once

#include "datalayer/CCustomField.h"
#include "datalayer/CMailingList.h"
#include "lists/CListPropertyPage.h"

class CReportCtrl;
class QPushButton;
class QStandardItemModel;

class CListCustomFieldsProp : public CListPropertyPage {
public:
    static constexpr int gridId = 1044;

    // A new list's page starts modified, so that OK writes its (maybe empty) field set.
    CListCustomFieldsProp(const DataLayer::CMailingList& list, bool isNew);

    bool IsModified() override { return modified_; }
    void Commit() override;

    const std::vector<DataLayer::CCustomFieldInMem>& Fields() const { return fields_.GetFields(); }

    void Add();
    void Edit();
    void Delete();

protected:
    void BuildPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRows();
    void ReadControls();
    std::vector<std::string> Names() const;

    DataLayer::CMailingList list_;
    DataLayer::CCustomFieldsInMem fields_;
    bool modified_;
    CReportCtrl* grid_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};
