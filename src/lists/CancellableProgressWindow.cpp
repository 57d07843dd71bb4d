/*
 * Shows a modal bar with a Cancel button for work that runs elsewhere, and passes a cancel request
 * on through a callback. SetTotal gives the bar its scale and SetDone moves it along that scale,
 * so the total has to come first.
 */
#include "lists/CancellableProgressWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CancellableProgressWindow::CancellableProgressWindow(const QString& title, const QString& text,
                                                     std::function<void()> onCancel,
                                                     QWidget* parent)
    : QDialog(parent), onCancel_(std::move(onCancel))
{
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text, this));
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progressBar");
    bar_->setRange(0, 0);
    layout->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("cancel");
    connect(cancel_, &QPushButton::clicked, this, &CancellableProgressWindow::reject);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    resize(360, 110);
}

void CancellableProgressWindow::SetTotal(int total)
{
    const int maximum = std::max(total, 0);
    if (bar_->maximum() != maximum)
        bar_->setRange(0, maximum);
}

void CancellableProgressWindow::SetDone(int done)
{
    // Without a total there is no scale to move on. A count beyond the total shows as full: 120 of
    // 100 gives 100, where QProgressBar would ignore the out-of-range value.
    if (bar_->maximum() > 0)
        bar_->setValue(std::min(done, bar_->maximum()));
}

// Hidden only by the work's owner: until the worker has stopped, the page must take no command.
void CancellableProgressWindow::reject()
{
    // The disabled button doubles as the mark of a cancel already asked for, so onCancel_ runs at
    // most once.
    if (!cancel_->isEnabled())
        return;
    // Disabled before the callback, so a reject from within it returns at once. QDialog::reject is
    // not called, which keeps the window open.
    cancel_->setEnabled(false);
    if (onCancel_)
        onCancel_();
}
