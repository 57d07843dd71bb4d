// The "Incoming Mail" page of the status view (and the message list of the sample message
// dialog): the messages the engine downloads while the program runs, from the incoming mail
// manager's signals only. Each row is bold until the rules have gone over its message; then the
// actions they took show under it. The slots run on the engine's threads and only post to the
// report's queue, and half a second later the report applies what they posted.
#pragma once

#include "controls/DeferredCallQueue.h"
#include "controls/PostedWorkTimer.h"
#include "gui/status/FilteredReportCtrl.h"
#include "gui/status/IncomingMailModel.h"
#include "gui/status/SampleMessageList.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IncomingMailManager;

class CIncomingMailReportCtrl : public CFilteredReportCtrl, public ISampleMessageList {
public:
    static constexpr int kTickMs = 500;

    CIncomingMailReportCtrl(IncomingMailManager& manager, QWidget* parent);
    ~CIncomingMailReportCtrl() override;

    // The report as the sample message dialog's list (a SampleMessageListFactory).
    static std::unique_ptr<ISampleMessageList> MakeSampleMessageList(IncomingMailManager& manager,
                                                                     QWidget* parent);

    IncomingMailModel& Model() { return *model_; }
    // Off: processed messages stay bold and get no preview.
    void SetShowActions(bool show) override { showActions_ = show; }
    // From then on, messages of accounts the filter refuses are left out.
    void SetAccountFilter(std::function<bool(std::int64_t)> filter) override;
    // The UID of the first selected row; "" without a selection.
    std::string GetSelectedMessageUid() const override;
    QWidget* Widget() override { return this; }
    // What was posted so far applied at once, without waiting for the next tick.
    void Populate() override { Tick(); }
    using CFilteredReportCtrl::SetEmptyText;
    void SetEmptyText(const std::string& text) override;
    // Every row removed.
    void Reset();

    // The manager's signals; any thread.
    void OnMessageReceived(std::int64_t accountId, const std::string& subject,
                           const std::string& from, const std::string& to, const std::string& uid);
    void OnMessageProcessed(std::int64_t accountId, const std::vector<std::string>& actions,
                            const std::string& uid);
    // One tick: what the slots posted applied to the rows. True when anything was posted.
    bool Tick();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    IncomingMailModel* model_;
    std::shared_ptr<DeferredCallQueue> queue_;
    std::atomic<bool> showActions_{true};
    std::mutex filterMutex_; // guards accountFilter_
    std::function<bool(std::int64_t)> accountFilter_;
    PostedWorkTimer tickTimer_; // after queue_, which it outlives not
    std::vector<boost::signals2::scoped_connection> connections_;
};
