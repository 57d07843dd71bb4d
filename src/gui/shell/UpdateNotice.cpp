/*
 * Carries a positive check result to the GUI thread and turns it into a message box there. Post
 * queues an Offer, and Offer either shows the notice or starts the timer that calls it again, for
 * as long as a dialog stays open.
 */
#include "gui/shell/UpdateNotice.h"

#include "utility/html/HtmlEscape.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QApplication>

namespace {

constexpr int kOfferIntervalMs = 500;

} // namespace

void ShowUpdateNotice(QWidget* parent)
{
    const std::string site = EscapeHtml(GetSettingString(Settings::General::SupportAddress));
    ShowMessageWithContent(parent, "New version available",
                           "Update to this program is available. Download the latest full "
                           "version using the download links you received after the purchase "
                           "or contact us:<br><br><A HREF=\"" +
                               site + "\">" + site + "</A>",
                           MB_OK | MB_CONTENTMARKUP);
}

UpdateNoticeOffer::UpdateNoticeOffer(std::function<void()> showNotice,
                                     std::function<bool()> dialogOpen, QObject* parent)
    : QObject(parent), showNotice_(std::move(showNotice)), dialogOpen_(std::move(dialogOpen))
{
    if (!dialogOpen_)
        dialogOpen_ = [] { return QApplication::activeModalWidget() != nullptr; };
    // Each Offer that finds a dialog open starts the timer anew, so no ticks go on once the dialog
    // is gone.
    retry_.setSingleShot(true);
    retry_.setInterval(kOfferIntervalMs);
    connect(&retry_, &QTimer::timeout, this, [this] { Offer(); });
}

void UpdateNoticeOffer::Post(bool available)
{
    // A negative result ends here, so the user hears nothing of it.
    if (!available)
        return;
    QMetaObject::invokeMethod(this, [this] { Offer(); }, Qt::QueuedConnection);
}

void UpdateNoticeOffer::Cancel()
{
    retry_.stop();
}

void UpdateNoticeOffer::Offer()
{
    if (dialogOpen_()) {
        retry_.start();
        return;
    }
    // The setting is read only when the notice could be shown, so a change made in the dialog that
    // held it back still counts.
    if (GetSettingInt(Settings::Execution::LiveUpdate))
        showNotice_();
}
