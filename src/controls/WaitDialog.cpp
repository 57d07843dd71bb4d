/*
 * Shows the progress of running work as a heading, a bar and a list of steps that can be folded
 * away. The widgets have fixed positions, and folding merely changes the window's height, which
 * also serves as the record of whether the details are shown. That state is read from the settings
 * on construction and written back on destruction. The methods that change the display assert that
 * they run on the GUI thread.
 */
#include "controls/WaitDialog.h"

#include "controls/DialogHelp.h"
#include "controls/GuiThread.h"
#include "controls/MacProgressCtrl.h"
#include "controls/Separator.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

// The dialog's template id, which names its help topic.
constexpr int kWaitDialogId = 160;

namespace {

constexpr int kWidth = 360;
constexpr int kRunning = 1;
constexpr int kDone = 2;

QWidget* Named(QWidget* widget, const char* name, QRect geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

} // namespace

CWaitDlg::CWaitDlg(QWidget* parent)
    : QDialog(parent), label_(new QLabel(QStringLiteral("Progress:"), this)),
      bar_(new CMacProgressCtrl(this)), details_(new QPushButton(this)),
      steps_(new QListWidget(this))
{
    setObjectName(QStringLiteral("waitDialog"));
    SetDialogHelp(this, kWaitDialogId);
    setWindowTitle(QStringLiteral("Pursuivo - Please wait\u2026"));
    label_->setAlignment(Qt::AlignCenter);
    Named(label_, "progressLabel", {10, 8, kWidth - 20, 18});
    Named(bar_, "progressBar", {10, 30, kWidth - 20, 18});
    bar_->SetColor(MakeRgb(0, 0, 255));
    auto* stop = new QPushButton(QStringLiteral("&Stop"), this);
    stop->setEnabled(false); // nothing can be stopped yet; the button says so
    Named(stop, "stop", {kWidth - 190, 60, 85, 26});
    // The button ends at 265 + 85 = 350, which leaves the 10 pixel margin of the 360 wide window.
    Named(details_, "details", {kWidth - 95, 60, 85, 26});
    Named(new CSeparator(this), "separator", {10, 96, kWidth - 20, 8});
    Named(new QLabel(QStringLiteral("Actions:"), this), "actionsLabel", {10, 106, kWidth - 20, 18});
    // The list is 310 - 136 = 174 high and ends at 300, 10 above the bottom edge.
    Named(steps_, "steps", {10, 126, kWidth - 20, detailsHeight - 136});
    steps_->setFocusPolicy(Qt::NoFocus); // no line ever looks focused
    steps_->setSelectionMode(QAbstractItemView::NoSelection);
    connect(details_, &QPushButton::clicked, this, [this] { ShowDetails(!IsDetailsShown()); });

    // Sets the width first, because ShowDetails keeps the current width and changes only the
    // height.
    resize(kWidth, detailsHeight);
    ShowDetails(GetSettingInt(Settings::General::ShowWaitDetails) != 0);
}

CWaitDlg::~CWaitDlg()
{
    SetSettingInt(IsDetailsShown() ? 1 : 0, Settings::General::ShowWaitDetails);
}

void CWaitDlg::AddStep(int position, const std::string& text, int level)
{
    AssertGuiThread();
    QString shown = QString::fromStdString(text);
    // Each level indents by four blanks, so level 2 starts after eight; the label above gets the
    // text without them.
    auto* line = new QListWidgetItem(QString(level * 4, QLatin1Char(' ')) + shown);
    line->setData(Qt::UserRole, kRunning);
    line->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    // A position out of range is moved to the nearest end: 9 in a list of 3 lines appends at 3.
    steps_->insertItem(std::clamp(position, 0, steps_->count()), line);
    steps_->scrollToItem(line);
    label_->setText(shown);
}

void CWaitDlg::FinishStep(int position)
{
    AssertGuiThread();
    // A position without a line gives null and is ignored. A finished step stays in the list with
    // another icon.
    if (QListWidgetItem* line = steps_->item(position)) {
        line->setData(Qt::UserRole, kDone);
        line->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    }
}

void CWaitDlg::SetRange(int total)
{
    AssertGuiThread();
    bar_->SetIndeterminate(total == 0);
    bar_->SetRange(0, total);
    bar_->SetPos(0);
}

void CWaitDlg::SetPosition(int position)
{
    AssertGuiThread();
    bar_->SetPos(position);
}

void CWaitDlg::Complete()
{
    AssertGuiThread();
    // Fills the bar to the upper end of whatever range was set last.
    bar_->SetPos(bar_->High());
}

void CWaitDlg::ShowDetails(bool shown)
{
    AssertGuiThread();
    // At the compact height of 100 the action list, which begins at 126, lies below the window's
    // edge; it is cut off, not hidden.
    resize(width(), shown ? detailsHeight : compactHeight);
    details_->setText(shown ? QStringLiteral("<< &Details") : QStringLiteral("&Details >>"));
}

bool CWaitDlg::IsDetailsShown() const
{
    // No separate flag exists, so a height other than exactly detailsHeight counts as folded and
    // is saved as such.
    return height() == detailsHeight;
}
