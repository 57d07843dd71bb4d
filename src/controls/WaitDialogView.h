// The wait dialog as the progress service's view. Steps begun, advanced and ended on any thread
// reach the dialog on the GUI thread, in the order the service saw them: calls from other
// threads are queued to the GUI thread, and a GUI-thread call waits behind any still queued.
#pragma once

#include "controls/WaitDialog.h"
#include "utility/process/WaitProgress.h"

#include <QObject>
#include <QPointer>

#include <atomic>

// Makes the wait dialog the progress service's view for the rest of the application's life.
// Called once by the application after its QApplication exists.
void InstallWaitDialog();

class WaitDialogView : public QObject, public WaitProgressView {
public:
    // Watches the application for a request to quit; `parent` is normally the application.
    explicit WaitDialogView(QObject* parent);
    ~WaitDialogView() override;

    void Open(QWidget* owner) override;
    void InsertLine(int position, const std::string& text, int level) override;
    void FinishLine(int position) override;
    void SetRange(int total) override;
    void SetPosition(int position) override;
    void Close() override;
    QWidget* Window() override { return window_.load(); }
    // Runs the GUI thread's waiting events (nothing on other threads). True once the
    // application was asked to quit; the request itself goes on to the application.
    bool PumpMessages() override;

    CWaitDlg* Dialog() const { return dialog_.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename Work> void OnGuiThread(Work work);

    QPointer<CWaitDlg> dialog_; // GUI thread only
    QPointer<QWidget> owner_;   // GUI thread only
    std::atomic<QWidget*> window_{nullptr};
    std::atomic<int> queued_{0};
    std::atomic<bool> quitRequested_{false};
    bool installed_ = false; // the service's view, to be removed from it at destruction

    friend void InstallWaitDialog();
};
