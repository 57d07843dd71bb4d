// The wait dialog: the window of the progress service (utility/process/WaitProgress.h) with the
// text of the newest step, the bar and, behind "Details", the list of steps under way. Only the
// GUI thread touches it; the service reaches it through WaitDialogView, which hands calls made on
// other threads to the GUI thread.
#pragma once

#include <QDialog>

#include <string>

class CMacProgressCtrl;
class QLabel;
class QListWidget;
class QPushButton;

class CWaitDlg : public QDialog {
public:
    static constexpr int detailsHeight = 310;
    static constexpr int compactHeight = 100;

    // Opens with the details shown or hidden as the user last left them.
    explicit CWaitDlg(QWidget* parent = nullptr);
    // Remembers whether the details were shown.
    ~CWaitDlg() override;

    void AddStep(int position, const std::string& text, int level);
    void FinishStep(int position);
    // Total 0 makes the bar indeterminate.
    void SetRange(int total);
    void SetPosition(int position);
    void Complete();
    void ShowDetails(bool shown);
    bool IsDetailsShown() const;

    CMacProgressCtrl* Bar() const { return bar_; }
    QListWidget* Steps() const { return steps_; }

private:
    QLabel* label_;
    CMacProgressCtrl* bar_;
    QPushButton* details_;
    QListWidget* steps_;
};
