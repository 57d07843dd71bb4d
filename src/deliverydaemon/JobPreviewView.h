// What the job preview's presenter needs of its dialog: run it, show the recipient count, the
// current recipient and its message, and an error; and the four things the user does there
// (the dialog is ready, next, previous, send a preview), each a notification without arguments.
#pragma once

#include "mime/Message.h"

#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <string>

namespace DeliveryDaemon {

class IJobPreviewView {
public:
    using Notification = boost::signals2::signal<void()>;

    virtual ~IJobPreviewView() = default;

    // Runs the view modally until the user closes it.
    virtual void Show() = 0;
    // 0 closes the view after telling the user that no recipient matches.
    virtual void SetRecipientCount(std::size_t count) = 0;
    // `position` counts from 1.
    virtual void SetCurrentRecipient(std::size_t position, const std::string& address) = 0;
    virtual void ShowMessage(const CMessage& message) = 0;
    virtual void ShowError(const std::string& text) = 0;

    Notification initialised;
    Notification next;
    Notification previous;
    Notification sendPreview;
};

} // namespace DeliveryDaemon
