// "Click-Tracking Link": the name and URL of one tracked link, as the view of its presenter. The
// URL is edited without its "http://", which OK puts back; the label below the name shows the
// merge field a message uses for the link. A name or URL the presenter refuses is reported in a
// message box and the dialog stays open.
#pragma once

#include "clicktracking/LinkEditor.h"

#include <QDialog>

class QLabel;
class QLineEdit;

inline constexpr int kLinkEditorDialogId = 321;

class CLinkEditorDialog : public QDialog, public LinkTracker::CLinkEditor::IView {
public:
    // Becomes the presenter's view and shows its link; the presenter outlives the dialog.
    CLinkEditorDialog(LinkTracker::CLinkEditor& editor, QWidget* parent = nullptr);
    ~CLinkEditorDialog() override;

    void SetClicks(int) override {}
    void SetImpressions(int) override {}
    void SetId(const std::string& id) override;
    void SetUrl(const std::string& url) override;

private:
    void OnOk();

    LinkTracker::CLinkEditor& editor_;
    QLineEdit* name_;
    QLineEdit* url_;
    QLabel* mergeField_;
};
