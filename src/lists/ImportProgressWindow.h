// The progress of an import file's run over the Subscribers page: a bar over the expected
// records and Cancel. Modal while shown, so no command of the page starts meanwhile; closing it
// counts as Cancel.
#pragma once

#include <QDialog>

#include <functional>

class QProgressBar;

class ImportProgressWindow : public QDialog {
public:
    ImportProgressWindow(std::function<void()> onCancel, QWidget* parent);

    // 0 leaves the bar moving without an end.
    void SetTotal(int total);
    void SetDone(int done);

protected:
    void reject() override;

private:
    std::function<void()> onCancel_;
    QProgressBar* bar_;
};
