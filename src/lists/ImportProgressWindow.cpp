/*
 * Shows a modal progress bar for an import and reports a cancel through a callback. SetTotal has
 * to come before SetDone, which does nothing while the bar has no scale.
 */
#include "lists/ImportProgressWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

ImportProgressWindow::ImportProgressWindow(std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), onCancel_(std::move(onCancel))
{
    setObjectName("importProgress");
    setWindowTitle("Import");
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Importing subscribers...", this));
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progressBar");
    bar_->setRange(0, 0);
    layout->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    connect(cancel, &QPushButton::clicked, this, &ImportProgressWindow::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(360, 110);
}

void ImportProgressWindow::SetTotal(int total)
{
    // A negative total counts as 0 and leaves the bar in its busy state.
    bar_->setRange(0, std::max(total, 0));
}

void ImportProgressWindow::SetDone(int done)
{
    // Capped because the count can pass the expected total: 12 of 10 shows as 10.
    if (bar_->maximum() > 0)
        bar_->setValue(std::min(done, bar_->maximum()));
}

void ImportProgressWindow::reject()
{
    // The work is told to stop first; then QDialog::reject hides the window without waiting for it
    // to end.
    if (onCancel_)
        onCancel_();
    QDialog::reject();
}
