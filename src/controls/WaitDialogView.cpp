#include "controls/WaitDialogView.h"

#include "controls/GuiThread.h"

#include <QApplication>
#include <QEvent>

WaitDialogView::WaitDialogView(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("waitDialogView"));
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

WaitDialogView::~WaitDialogView()
{
    // Taken out of the service first: once that returns, no service call is inside this view.
    if (installed_)
        SetWaitProgressView(nullptr);
    window_ = nullptr;
    delete dialog_.data();
}

// The service calls under its mutex, so the count of queued work is exact when a GUI-thread call
// reads it: all queued work has run when it is 0.
template <typename Work> void WaitDialogView::OnGuiThread(Work work)
{
    if (IsGuiThread() && queued_ == 0) {
        work();
        return;
    }
    ++queued_;
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)]() mutable {
            work();
            --queued_;
        },
        Qt::QueuedConnection);
}

void WaitDialogView::Open(QWidget* owner)
{
    QPointer<QWidget> given(owner);
    OnGuiThread([this, given, hadOwner = owner != nullptr] {
        if (hadOwner && !given)
            return; // the owner went before the dialog could open over it
        QWidget* owner = given ? given.data() : QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
        owner_ = owner;
        if (owner)
            owner->setEnabled(false);
        // Not the owner's child: a child window would be disabled with it.
        dialog_ = new CWaitDlg;
        if (owner) {
            QRect area = owner->window()->frameGeometry();
            dialog_->move(area.center() - dialog_->rect().center());
        }
        dialog_->show();
        window_ = dialog_.data();
    });
}

void WaitDialogView::InsertLine(int position, const std::string& text, int level)
{
    OnGuiThread([this, position, text, level] {
        if (dialog_)
            dialog_->AddStep(position, text, level);
    });
}

void WaitDialogView::FinishLine(int position)
{
    OnGuiThread([this, position] {
        if (dialog_)
            dialog_->FinishStep(position);
    });
}

void WaitDialogView::SetRange(int total)
{
    OnGuiThread([this, total] {
        if (dialog_)
            dialog_->SetRange(total);
    });
}

void WaitDialogView::SetPosition(int position)
{
    OnGuiThread([this, position] {
        if (dialog_)
            dialog_->SetPosition(position);
    });
}

void WaitDialogView::Close()
{
    OnGuiThread([this] {
        if (dialog_)
            dialog_->Complete();
        if (owner_)
            owner_->setEnabled(true);
        owner_ = nullptr;
        window_ = nullptr;
        delete dialog_.data();
    });
}

bool WaitDialogView::PumpMessages()
{
    if (!IsGuiThread())
        return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return quitRequested_;
}

bool WaitDialogView::eventFilter(QObject* watched, QEvent* event)
{
    // Seen, never swallowed: the application still ends its loop once the long operation returns.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        quitRequested_ = true;
    return QObject::eventFilter(watched, event);
}

void InstallWaitDialog()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    auto* view = new WaitDialogView(application);
    view->installed_ = true;
    // The application owns the view and deletes it at its end; the view then leaves the service.
    SetWaitProgressView(std::shared_ptr<WaitProgressView>(view, [](WaitProgressView*) {}));
}
