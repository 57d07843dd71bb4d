// The "Event Log" tab of the status view: the program log's lines since the start (debug lines
// never reach it), at most 5000. Lines arrive on whichever thread wrote them and are only queued
// there; half a second after lines arrive they are added in one batch, follows the newest line while the
// user is at the bottom and otherwise keeps the row the user looks at on top. While the tab is
// not shown it follows as the user left it: a tab never looked at opens at its newest line.
#pragma once

#include "controls/DeferredCallQueue.h"
#include "controls/PostedWorkTimer.h"
#include "gui/status/EventLogModel.h"
#include "gui/status/FilteredReportCtrl.h"

#include <memory>
#include <string>
#include <vector>

class ILogLineSink;

class CEventLogCtrl : public CFilteredReportCtrl {
public:
    static constexpr int kTickMs = 500;

    // With `followLog` the control takes the program log's lines from its start on.
    CEventLogCtrl(QWidget* parent, bool followLog = true);
    ~CEventLogCtrl() override;

    EventLogModel& Model() { return *model_; }
    // Any thread.
    void AddEvent(const std::string& time, LogLevel level, const std::string& message);
    // One tick: the queued lines added. True when any was queued.
    bool Tick();
    void Reset();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    EventLogModel* model_;
    std::shared_ptr<DeferredCallQueue> queue_;
    std::vector<EventLogModel::Event> arrived_; // GUI thread, during a tick
    PostedWorkTimer tickTimer_; // after queue_, which it outlives not
    bool followingEnd_ = true; // the newest line is in view, as the user last saw the tab
    std::shared_ptr<ILogLineSink> sink_;
};
