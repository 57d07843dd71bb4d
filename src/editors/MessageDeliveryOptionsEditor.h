// The delivery time of a broadcast in the "Delivery Options" dialog: at once, or at a later date
// and time that must lie in the future. "Now" is the process clock (utility/time/Clock.h), local
// time to the second.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

// The time "Send later" proposes: the next whole hour after `now`, a time a person would pick.
boost::posix_time::ptime NextWholeHour(const boost::posix_time::ptime& now);

class MessageDeliveryOptionsEditor {
public:
    class View {
    public:
        using Notification = boost::signals2::signal<void()>;

        virtual ~View() = default;
        virtual bool IsSendLater() = 0;
        // The date and time texts read as one date-time; not-a-date-time when unreadable.
        virtual boost::posix_time::ptime GetDeliveryTime() = 0;
        // A refusal at the "Delivery schedule" caption; the dialog stays open.
        virtual void ShowError(const std::string& text) = 0;
        // Ends the dialog with OK.
        virtual void Close() = 0;

        // Raised by the dialog's OK once the servers are validated and committed.
        Notification ok;
    };

    class Model {
    public:
        virtual ~Model() = default;
        virtual void SetDeliveryTime(const boost::posix_time::ptime& time) = 0;
    };

    // Neither is owned; the subscription lasts as long as the editor.
    MessageDeliveryOptionsEditor(View& view, Model& model);

    void OnSend();

private:
    View& view_;
    Model& model_;
    boost::signals2::scoped_connection ok_;
};
