/*
 * Two sides share one LogLineIndex: the registered sink appends lines to it, and a timer on the
 * GUI thread turns its count into rows. The model holds no text of its own; data() fetches and
 * parses a line each time the view asks for one. Show and hide events switch the sink through a
 * shared atomic flag and empty the index, so lines written while the window is hidden appear only
 * after Refresh() loads the file. Refresh() and ClearLog() drop the rows first and then count them
 * anew.
 */
#include "gui/status/CLogDetailsWindow.h"

#include "controls/DialogHelp.h"
#include "controls/FileDialogFolders.h"
#include "controls/PlainText.h"
#include "controls/WindowGeometry.h"
#include "gui/status/EventLogModel.h"
#include "gui/status/LogLineIndex.h"
#include "gui/status/LogLineSinks.h"
#include "utility/log/LogFile.h"
#include "utility/log/LogLine.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <atomic>
#include <fstream>

// The window's template id, which names its help topic.
constexpr int kLogDetailsWindowId = 125;

namespace {

// The window's own log sink: it appends only while the window shows.
class ViewerSink : public ILogLineSink {
public:
    ViewerSink(std::shared_ptr<LogLineIndex> lines, std::shared_ptr<std::atomic<bool>> visible)
        : lines_(std::move(lines)), visible_(std::move(visible))
    {
    }
    void OnLogEvent(const std::string&, LogLevel, const std::string&,
                    const std::string& line) override
    {
        // The flag is read anew for each line, so hiding the window takes effect from the next
        // line on without unregistering the sink.
        if (visible_->load())
            lines_->Append(line);
    }

private:
    // Both pointers are shared with the window, so a call still running in the sink while the
    // window is destroyed finds the index and the flag alive.
    std::shared_ptr<LogLineIndex> lines_;
    std::shared_ptr<std::atomic<bool>> visible_;
};

} // namespace

// Rows over the line index; each is split into time, level and message when it is drawn.
class LogLinesModel : public QAbstractTableModel {
public:
    LogLinesModel(LogLineIndex& lines, QObject* parent) : QAbstractTableModel(parent), lines_(lines)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a row, and rows have no children; without this the tree view would
        // find the whole log again under every line. The answer is shown_ and not the index's
        // count, because the index may grow between ticks and a view must hear of new rows through
        // begin/endInsertRows first.
        return parent.isValid() ? 0 : shown_;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 2;
    }
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= shown_)
            return {};
        // Other roles leave before the line is fetched and parsed, as views ask for fonts, colours
        // and sizes too.
        if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole)
            return {};
        const std::string line = lines_.Line(std::size_t(index.row()));
        std::string time, message;
        LogLevel level = LogLevel::Info;
        // A line without a level tag: no time, the whole line, and the info icon.
        if (!ParseLogLine(line, &time, &level, &message)) {
            // All three are set again, so nothing depends on what a failed parse left in them.
            time.clear();
            message = line;
            level = LogLevel::Info;
        }
        if (role == Qt::DecorationRole)
            return index.column() == 0 ? LogLevelIcon(level) : QVariant();
        // The line quotes servers and files: its tooltip shows it as it reads. A row shows a
        // screenful of it, as a row of a megabyte would take seconds to paint.
        if (role == Qt::ToolTipRole)
            return PlainToolTip(message);
        if (index.column() == 1)
            return ShownLabelText(message);
        return QString::fromStdString(time);
    }
    // Grows by the rows that arrived, or starts over when there are fewer.
    bool SetCount(int count)
    {
        // An unchanged count sends no signal, and the false tells Tick() not to scroll.
        if (count == shown_)
            return false;
        if (count > shown_) {
            // The range is inclusive: going from 3 rows to 5 announces rows 3 to 4. shown_ must
            // change between the begin and the end call, as the view reads rowCount() again on the
            // latter.
            beginInsertRows({}, shown_, count - 1);
            shown_ = count;
            endInsertRows();
        } else {
            beginResetModel();
            shown_ = count;
            endResetModel();
        }
        return true;
    }

private:
    LogLineIndex& lines_;
    // The row count the view has been told of; it may lag behind the index until the next tick.
    int shown_ = 0;
};

CLogDetailsWindow::CLogDetailsWindow(std::function<void()> onClosed)
    : QWidget(nullptr, Qt::Window), onClosed_(std::move(onClosed)),
      lines_(std::make_shared<LogLineIndex>()), model_(new LogLinesModel(*lines_, this)),
      list_(new QTreeView(this)), timer_(new QTimer(this))
{
    setObjectName("eventViewer");
    SetDialogHelp(this, kLogDetailsWindowId);
    setWindowTitle("Event Viewer");
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("eventViewerToolbar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* style = QApplication::style();
    QAction* showAll =
        toolbar->addAction(style->standardIcon(QStyle::SP_BrowserReload), "Show All");
    showAll->setObjectName("actionShowAll");
    QAction* clear = toolbar->addAction(style->standardIcon(QStyle::SP_TrashIcon), "Clear");
    clear->setObjectName("actionClearLog");
    toolbar->addSeparator();
    QAction* saveAs =
        toolbar->addAction(style->standardIcon(QStyle::SP_DialogSaveButton), "Save As...");
    saveAs->setObjectName("actionSaveLogAs");
    connect(showAll, &QAction::triggered, this, [this] { Refresh(); });
    connect(clear, &QAction::triggered, this, [this] { ClearLog(); });
    connect(saveAs, &QAction::triggered, this, [this] { SaveLogAs(); });

    list_->setObjectName("eventViewerList");
    list_->setModel(model_);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true); // rows are never measured one by one
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(list_);

    auto visible = std::make_shared<std::atomic<bool>>(false);
    // The flag starts false, so the sink can be registered here and still drops lines until
    // showEvent() sets it.
    sink_ = std::make_shared<ViewerSink>(lines_, visible);
    AddLogLineSink(sink_);
    visible_ = visible;
    RestorePosition();
    SetColumnWidths();
    timer_->setObjectName("eventViewerTimer");
    // Only connected here; showEvent() starts the timer and hideEvent() stops it.
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

CLogDetailsWindow::~CLogDetailsWindow()
{
    // Unregistered first, while the rest of the window is still whole. The position is saved here
    // as well as in closeEvent(), since an owner may delete the window without closing it.
    RemoveLogLineSink(sink_);
    SavePosition();
}

void CLogDetailsWindow::AppendLine(const std::string& line)
{
    lines_->Append(line);
}

void CLogDetailsWindow::Tick()
{
    // Scrolls only when the count changed, so someone reading older lines is left in place until a
    // new line arrives.
    if (model_->SetCount(int(lines_->Count())))
        list_->scrollToBottom();
}

void CLogDetailsWindow::Empty()
{
    lines_->Clear();
    model_->SetCount(0);
    SetColumnWidths();
}

void CLogDetailsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Emptied before the flag is set: the other way round, a line logged in between would be
    // thrown away.
    Empty();
    visible_->store(true);
    timer_->start(kTickMs); // lines are taken only while the window shows
}

void CLogDetailsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The flag goes down before the index is emptied, so that lines do not keep filling it while
    // nobody looks. One already past the check may still slip in; the next showEvent() clears it.
    visible_->store(false);
    timer_->stop();
    Empty();
}

void CLogDetailsWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    SavePosition();
    // Runs from the event loop and not from here, because the callback may delete this window
    // while closeEvent() is still on the stack. The lambda holds its own copy of the function, so
    // it does not run out of a member that is being destroyed. With `this` as context, the call is
    // dropped if the window goes first.
    if (onClosed_)
        QTimer::singleShot(0, this, [callback = onClosed_] { callback(); });
}

void CLogDetailsWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SetColumnWidths();
}

void CLogDetailsWindow::SetColumnWidths()
{
    list_->setColumnWidth(0, 200);
    // The time column takes 200 pixels and 30 stay free: a viewport of 600 gives the message 370.
    // Below 230 the difference would be negative, so it stops at 0.
    list_->setColumnWidth(1, std::max(0, list_->viewport()->width() - 230));
}

void CLogDetailsWindow::Refresh()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Going through 0 makes the view start over. If the file had as many lines as were shown
    // before, SetCount() would otherwise see no change and the old rows would stay painted.
    model_->SetCount(0);
    const std::filesystem::path file = GetLogFilePath();
    CWaitProgress progress;
    // Exactly 32768 still counts as small; the progress window begins above it.
    const bool large = GetLogFileSize() > kProgressAbove;
    if (large)
        progress.Begin("Loading the events log", this, 0, WaitBarEveryStep);
    // The window keeps answering while a long file is indexed.
    const bool loaded = lines_->Load(file, [&progress, large] {
        // Events handled here include this window's own timer and paints, so Tick() can run in the
        // middle of a load.
        if (large)
            progress.Step();
        QCoreApplication::processEvents();
    });
    if (loaded) {
        model_->SetCount(int(lines_->Count()));
        // Opening for append creates a log that does not exist yet, so a missing file just shows
        // an empty list. The message comes only when the file cannot be opened for writing either.
        list_->scrollToBottom(); // the newest line, as the lines that follow it are shown
    } else if (!std::ofstream(file, std::ios::app)) {
        ShowMessage(this, "Failed to open the log.", MB_ICONERROR);
    }
    SetColumnWidths();
    if (large)
        progress.End();
    // Override cursors stack in Qt, so this must match the one set at the top.
    QApplication::restoreOverrideCursor();
}

void CLogDetailsWindow::ClearLog()
{
    // The second button is the default, so pressing Enter by reflex deletes nothing.
    if (ShowMessage(this, "Delete entire event log?", MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) !=
        IDYES)
        return;
    lines_->Clear();
    model_->SetCount(0);
    TrimLogFile(0);
    // Loads the file again after the trim, so the list shows what the file holds now and not
    // merely an assumed empty one.
    Refresh();
}

void CLogDetailsWindow::SaveLogAs()
{
    const QString path =
        chooseSavePath ? chooseSavePath()
                       : RememberFileDialogFolder(
                             FileDialogKind::log,
                             QFileDialog::getSaveFileName(
                                 this, "Save As", FileDialogStartFolder(FileDialogKind::log),
                                 "Text File (*.txt);;All Files (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    SaveLogFileAs(path.toStdString());
}

void CLogDetailsWindow::RestorePosition()
{
    using namespace Settings::LogDetailsWindow;
    RestoreWindowGeometry(*this, {Left, Top, Width, Height}, QSize(600, 400));
}

void CLogDetailsWindow::SavePosition()
{
    using namespace Settings::LogDetailsWindow;
    SaveWindowGeometry(*this, {Left, Top, Width, Height});
}
