// The "Event Viewer": a window of its own that shows the log file "log.txt" as a virtual list
// (only the visible rows are formatted, from the line offsets of LogLineIndex), follows the lines
// written while it is visible, and lets the user show the whole file, empty it or save a copy.
// A freshly shown window starts empty until "Show All", which shows the file at its newest line.
#pragma once

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class ILogLineSink;
class LogLineIndex;
class LogLinesModel;
class QTimer;
class QTreeView;

class CLogDetailsWindow : public QWidget {
public:
    static constexpr int kTickMs = 200;
    // Above this size the load shows a progress window.
    static constexpr qint64 kProgressAbove = 32768;

    // `onClosed` runs when the user closes the window (the owner deletes it then).
    explicit CLogDetailsWindow(std::function<void()> onClosed = {});
    ~CLogDetailsWindow() override;

    // Any thread: one line of the log, shown at the next tick while the window is visible.
    void AppendLine(const std::string& line);
    // "Show All": the whole log file.
    void Refresh();
    // "Clear": after the question, the log file is emptied.
    void ClearLog();
    // "Save As...": the log file copied to a chosen file.
    void SaveLogAs();
    // The path "Save As..." asks for; a file dialog unless a test sets it.
    std::function<QString()> chooseSavePath;

    // One tick: the rows follow the lines that arrived.
    void Tick();
    QTreeView* List() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Empty();
    void SetColumnWidths();
    void RestorePosition();
    void SavePosition();

    std::function<void()> onClosed_;
    std::shared_ptr<LogLineIndex> lines_;
    std::shared_ptr<ILogLineSink> sink_;
    std::shared_ptr<std::atomic<bool>> visible_;
    LogLinesModel* model_;
    QTreeView* list_;
    QTimer* timer_;
};
