// The "Outgoing Mail" page of the status view: one row per job of the job store's live report,
// with its lists, counts, a progress bar and an Active/Paused status whose button starts or
// pauses the job. The rows follow the live report's signals only: each slot copies its argument
// and posts it to the report's queue; half a second after changes arrive they are applied to the
// rows in one batch. Start, Pause, Delete and the retries run on worker threads of their own, which the
// report joins before it is destroyed.
#pragma once

#include "controls/DeferredCallQueue.h"
#include "controls/PostedWorkTimer.h"
#include "gui/status/FilteredReportCtrl.h"
#include "gui/status/ListNameCache.h"
#include "gui/status/OutgoingJobsModel.h"
#include "gui/status/WorkerThreads.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IMessageEditorWindows;
class QMenu;
namespace DataLayer {
class CMailingLists;
class ITemplateStore;
}
namespace JobDaemon {
class JobManager;
}

namespace OutgoingCommand {
inline constexpr int Start = 32904;
inline constexpr int Pause = 32905;
inline constexpr int Delete = 32902;
inline constexpr int RetryUnsent = 32901;
inline constexpr int RetryFailed = 32899;
inline constexpr int EditMessage = 32933;
} // namespace OutgoingCommand

class COutgoingMailReportCtrl : public CFilteredReportCtrl {
public:
    static constexpr int kTickMs = 500;
    static constexpr const char* kCollectingText = "Collecting information. Please wait...";

    // `templates` and `editors` serve "Edit message..."; without an editor it is disabled.
    COutgoingMailReportCtrl(JobDaemon::JobManager& jobs, DataLayer::CMailingLists& lists,
                            DataLayer::ITemplateStore* templates,
                            std::shared_ptr<IMessageEditorWindows> editors, QWidget* parent);
    ~COutgoingMailReportCtrl() override;

    OutgoingJobsModel& Model() { return *model_; }
    std::vector<std::int64_t> GetSelectedJobIds() const;
    void SelectJobs(const std::vector<std::int64_t>& jobIds);

    // The context menu with each command enabled for the current selection; the caller shows it.
    std::unique_ptr<QMenu> CreateContextMenu();
    // A command of the context menu (OutgoingCommand). The job commands return at once; their
    // worker threads change the jobs and the rows follow the live report.
    void RunCommand(int command);
    // Starts a paused job, pauses an active one, on the GUI thread.
    void ToggleJob(std::int64_t jobId);
    // One tick: the queued changes applied to the rows. True when any was queued.
    bool Tick();
    // Job command workers not yet joined.
    std::size_t RunningCommands() { return workers_.Count(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ConnectLiveReport();
    void StartJobCommand(int command);
    void RunJobCommand(int command, std::int64_t jobId);
    void EditMessage();
    void ShowError(const std::string& text);
    void OnContextMenu(const QPoint& point);

    JobDaemon::JobManager& jobs_;
    DataLayer::ITemplateStore* templates_;
    std::shared_ptr<IMessageEditorWindows> editors_;
    ListNameCache listNames_;
    OutgoingJobsModel* model_;
    // Shared with the slots: a slot running on another thread while the report goes away still
    // posts into a live queue.
    std::shared_ptr<DeferredCallQueue> queue_;
    PostedWorkTimer tickTimer_; // after queue_, which it outlives not
    WorkerThreads workers_;
    std::vector<boost::signals2::scoped_connection> connections_;
};
