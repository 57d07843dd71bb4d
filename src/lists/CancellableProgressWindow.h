// The progress of work a worker does for the Subscribers page (an import file's run, a find): a
// bar and Cancel. Modal while shown, so no command of the page starts meanwhile. Cancel (or
// closing the window) tells the work to stop; the window stays, its Cancel disabled, until the
// work's owner hides it once the worker has stopped.
#pragma once

#include <QDialog>

#include <functional>

class QProgressBar;
class QPushButton;

class CancellableProgressWindow : public QDialog {
public:
    CancellableProgressWindow(const QString& title, const QString& text,
                              std::function<void()> onCancel, QWidget* parent);

    // 0 leaves the bar moving without an end.
    void SetTotal(int total);
    void SetDone(int done);

protected:
    void reject() override;

private:
    std::function<void()> onCancel_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};
