// The Subscribers page's Find and Find Next. A find reads every member of the list (a second at a
// million members), so it runs on a worker with the presenter lent to it, as an import does,
// while a window with Cancel shows its progress; the match is shown once the presenter is back.
#include "lists/CListMembersProp2.h"

#include "controls/ReportCtrl.h"
#include "lists/CancellableProgressWindow.h"
#include "lists/MembersProgress.h"
#include "utility/process/WaitableThread.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

void CListMembersProp2::Find()
{
    std::string text;
    bool emailOnly = false;
    if (!services_.askFind || !services_.askFind(window(), text, emailOnly))
        return;
    const bool found = RunCancellableWithEditorOnWorker(
        "findProgress", "Find", "Finding subscribers...",
        [this, &text, emailOnly](MembersEditor::Progress& progress) {
            if (emailOnly)
                editor_->FindByEmail(text, progress);
            else
                editor_->Search(text, progress);
        });
    if (found)
        editor_->ShowFindResults();
}

void CListMembersProp2::FindNext()
{
    editor_->FindNext();
}

// The GUI thread runs an event loop of its own until the worker says it has ended, reading the
// worker's counts for the bar meanwhile; the window stays until then, so no command reaches the
// presenter while the worker has it.
bool CListMembersProp2::RunCancellableWithEditorOnWorker(
    const char* windowName, const QString& title, const QString& text,
    const std::function<void(MembersEditor::Progress&)>& task)
{
    constexpr int kBarMs = 50;
    CancellableProgress progress;
    bool stopped = false; // by Cancel; a Cancel after the task's end stops nothing
    CancellableProgressWindow shown(title, text, [&progress] { progress.Cancel(); }, window());
    shown.setObjectName(windowName);
    QEventLoop loop;
    QObject receiver; // the worker's call at its end; made after the loop, so it goes first
    QTimer bar;
    bar.setInterval(kBarMs);
    QObject::connect(&bar, &QTimer::timeout, &shown, [&shown, &progress] {
        shown.SetTotal(progress.Total());
        shown.SetDone(progress.Done());
    });
    LendEditor();
    try {
        shown.show();
        bar.start();
        WaitableThread worker([&] {
            struct EndLoop {
                QObject& receiver;
                QEventLoop& loop;
                ~EndLoop()
                {
                    QMetaObject::invokeMethod(
                        &receiver, [&loop = loop] { loop.quit(); }, Qt::QueuedConnection);
                }
            } endLoop{receiver, loop};
            try {
                task(progress);
            } catch (const CancellableProgress::Cancelled&) {
                // The task stopped where it stood; the presenter keeps what it had before.
                stopped = true;
            }
        });
        loop.exec();
        worker.Wait({}, std::chrono::milliseconds(1)); // it has ended but for its last steps
    } catch (...) {
        TakeEditorBack();
        throw;
    }
    TakeEditorBack();
    return !stopped;
}
