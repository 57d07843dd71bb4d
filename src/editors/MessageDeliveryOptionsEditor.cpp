/*
 * Turns the dialog's OK into a delivery time for the model: the current moment, or the entered
 * time once it passes two checks.
 */
#include "editors/MessageDeliveryOptionsEditor.h"

#include "utility/log/DebugTrace.h"
#include "utility/time/Clock.h"
#include "utility/time/TimeFormat.h"

// Adding hours carries past midnight: 23:40 gives hours(24), the next day at 00:00. A full hour
// moves on too, 14:00 to 15:00.
boost::posix_time::ptime NextWholeHour(const boost::posix_time::ptime& now)
{
    const boost::posix_time::time_duration time = now.time_of_day();
    return boost::posix_time::ptime(now.date(), boost::posix_time::hours(time.hours() + 1));
}

MessageDeliveryOptionsEditor::MessageDeliveryOptionsEditor(View& view, Model& model)
    : view_(view), model_(model), ok_(view.ok.connect([this] { OnSend(); }))
{
}

void MessageDeliveryOptionsEditor::OnSend()
{
    const boost::posix_time::ptime now = Clock::Instance().Now();
    if (!view_.IsSendLater()) {
        model_.SetDeliveryTime(now);
        view_.Close();
        return;
    }
    const boost::posix_time::ptime deliveryTime = view_.GetDeliveryTime();
    if (deliveryTime.is_not_a_date_time()) {
        view_.ShowError("Invalid date/time format.");
    } else if (now < deliveryTime) {
        DebugTraceLocation();
        DebugTrace("Delivery time: %s\n", FormatTimeIso(deliveryTime).c_str());
        model_.SetDeliveryTime(deliveryTime);
        view_.Close();
    } else {
        // A time equal to now ends here too; the model is left untouched.
        view_.ShowError("Dates in the past are not allowed.");
    }
}
