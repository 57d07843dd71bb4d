#include "gui/status/CEventLogCtrl.h"

#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "gui/status/LogLineSinks.h"

#include <QHeaderView>

#include <utility>

// The event log's template id, which names its help topic.
constexpr int kEventLogViewId = 267;

namespace {

// Lines of the log go on to the control's queue, from whichever thread wrote them. The sink
// holds the queue, not the control: a call still running while the control goes away posts into
// a live queue whose calls nobody runs.
class EventLogSink : public ILogLineSink {
public:
    EventLogSink(std::shared_ptr<DeferredCallQueue> queue, std::vector<EventLogModel::Event>& arrived)
        : queue_(std::move(queue)), arrived_(arrived)
    {
    }
    void OnLogEvent(const std::string& time, LogLevel level, const std::string& message,
                    const std::string&) override
    {
        PostEvent(*queue_, arrived_, time, level, message);
    }
    static void PostEvent(DeferredCallQueue& queue, std::vector<EventLogModel::Event>& arrived,
                          const std::string& time, LogLevel level, const std::string& message)
    {
        // A row shows a screenful of its line: thousands of rows are kept, and a row of a
        // megabyte would take seconds to paint.
        EventLogModel::Event event{QString::fromStdString(time), level,
                                   ShownLabelText(message)};
        queue.Post([&arrived, event = std::move(event)]() mutable {
            arrived.push_back(std::move(event));
        });
    }

private:
    std::shared_ptr<DeferredCallQueue> queue_;
    std::vector<EventLogModel::Event>& arrived_;
};

} // namespace

CEventLogCtrl::CEventLogCtrl(QWidget* parent, bool followLog)
    : CFilteredReportCtrl(nullptr, Qt::DisplayRole, parent), model_(new EventLogModel(this)),
      queue_(std::make_shared<DeferredCallQueue>()),
      tickTimer_(*queue_, kTickMs, [this] { Tick(); }, nullptr)
{
    setObjectName("eventLog");
    SetDialogHelp(this, kEventLogViewId);
    Proxy()->setSourceModel(model_);
    setUniformRowHeights(true);
    setColumnWidth(EventLogModel::Time, 140);
    header()->setStretchLastSection(true);
    if (followLog) {
        sink_ = std::make_shared<EventLogSink>(queue_, arrived_);
        AddLogLineSink(sink_);
    }
}

CEventLogCtrl::~CEventLogCtrl()
{
    if (sink_)
        RemoveLogLineSink(sink_);
}

void CEventLogCtrl::AddEvent(const std::string& time, LogLevel level, const std::string& message)
{
    EventLogSink::PostEvent(*queue_, arrived_, time, level, message);
}

bool CEventLogCtrl::Tick()
{
    // A hidden grid has no sensible viewport to look at.
    if (isVisible())
        followingEnd_ = IsEndInView();
    const bool endInView = followingEnd_;
    const std::int64_t topSerial = model_->SerialOf(SourceRow(indexAt(QPoint(1, 1))));
    if (!RunQueuedBatch(*queue_))
        return false;
    setUpdatesEnabled(false);
    model_->Append(std::exchange(arrived_, {}));
    if (endInView) {
        scrollToBottom();
    } else if (const int row = model_->RowOfSerial(topSerial); row >= 0) {
        scrollTo(ViewIndex(row), QAbstractItemView::PositionAtTop);
    }
    setUpdatesEnabled(true);
    return true;
}

// Lines arrive only now and then: where the user left the tab is taken as it is hidden.
void CEventLogCtrl::hideEvent(QHideEvent* event)
{
    followingEnd_ = IsEndInView();
    CFilteredReportCtrl::hideEvent(event);
}

void CEventLogCtrl::showEvent(QShowEvent* event)
{
    CFilteredReportCtrl::showEvent(event);
    if (followingEnd_)
        scrollToBottom();
}

void CEventLogCtrl::Reset()
{
    RunQueuedBatch(*queue_);
    arrived_.clear();
    model_->RemoveAll();
}
