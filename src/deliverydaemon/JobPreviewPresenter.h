// The job preview: before a broadcast is sent the user pages through its recipients and sees each
// one's message as it would arrive. The presenter reads the recipient ids once, keeps the current
// position and drives the view from the model; the owner creates the three, connects its own
// handler to `sendPreview`, calls Run and destroys them afterwards.
#pragma once

#include "deliverydaemon/JobPreviewModel.h"
#include "deliverydaemon/JobPreviewView.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace DeliveryDaemon {

class JobPreviewPresenter {
public:
    // Neither is owned; both must outlive the presenter. A model that cannot give its recipients
    // has the view show the error, and the preview then has none.
    JobPreviewPresenter(IJobPreviewView& view, IJobPreviewModel& model);

    void Run();

    // Raised when the user asks to send a preview.
    boost::signals2::signal<void()> sendPreview;

private:
    void OnInitialised();
    void OnNext();
    void OnPrevious();
    void ShowCurrent();

    IJobPreviewView& view_;
    IJobPreviewModel& model_;
    std::array<boost::signals2::scoped_connection, 4> connections_;
    std::vector<std::int64_t> recipientIds_;
    std::size_t current_ = 0;
};

} // namespace DeliveryDaemon
