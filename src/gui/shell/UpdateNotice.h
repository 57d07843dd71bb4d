// The update notice on the GUI thread. The checking thread only posts its result here; the notice
// waits while a modal dialog is open (offered again every 500 ms), and is shown only when the
// user asked for update notices (Execution/LiveUpdate).
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// "New version available" with the link to the support site, over the parent.
void ShowUpdateNotice(QWidget* parent);

class UpdateNoticeOffer : public QObject {
public:
    // `showNotice` shows the notice; `dialogOpen` tells whether a modal dialog is open (the
    // application's active modal widget when empty).
    explicit UpdateNoticeOffer(std::function<void()> showNotice,
                               std::function<bool()> dialogOpen = {}, QObject* parent = nullptr);

    // Any thread: hands the check's result to the GUI thread. The object must outlive the call's
    // delivery or be destroyed on the GUI thread, which drops what is pending.
    void Post(bool available);
    // GUI thread: drops an offer that waits for a dialog to close.
    void Cancel();
    bool IsWaiting() const { return retry_.isActive(); }

private:
    void Offer();

    std::function<void()> showNotice_;
    std::function<bool()> dialogOpen_;
    QTimer retry_;
};
