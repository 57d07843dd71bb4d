// "Custom Fields": the subscriber fields, added by name and deleted after a warning; every change
// is applied to the members file at once. Removing a field from a list of more than 100
// subscribers shows "Updating subscriber entries".
#pragma once

#include "controls/DialogExt.h"
#include "editors/MemberCustomFieldsManagementEditor.h"
#include "utility/process/WaitProgress.h"

#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;

class CMemberCustomFieldsMgmntDialog : public CDialogExt,
                                       public MemberCustomFieldsManagementEditorView {
public:
    CMemberCustomFieldsMgmntDialog(MemberCustomFieldsManagementEditor& editor, QWidget* parent);
    ~CMemberCustomFieldsMgmntDialog() override;

    void ShowFields(const std::vector<std::string>& names) override;
    void ShowError(const std::string& message) override;
    void BeginProgress(int count) override;
    void StepProgress() override;
    void EndProgress() override;

protected:
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Add();
    void DeleteSelected();

    MemberCustomFieldsManagementEditor& editor_;
    QLineEdit* name_ = nullptr;
    QListWidget* fields_ = nullptr;
    QPushButton* delete_ = nullptr;
    std::unique_ptr<CWaitProgress> progress_;
};

// The dialog over the members' fields, modal over the owner.
void ManageSubscriberFields(MemberDaemon::MemberRecordCollection members, QWidget* owner);
