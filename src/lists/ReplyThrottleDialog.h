// "Reply Limit": how often the autoresponder answers the same sender, as an interval in seconds.
#pragma once

#include <QDialog>

#include <cstdint>
#include <limits>

class QRadioButton;

inline constexpr std::int64_t kReplyOnce = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kReplyHourly = 3600;
inline constexpr std::int64_t kReplyDaily = 86400;

class CReplyThrottleDialog : public QDialog {
public:
    // Any interval but "once" and an hour shows as "per day".
    CReplyThrottleDialog(std::int64_t* interval, QWidget* parent = nullptr);

private:
    void OnOk();

    std::int64_t* interval_;
    QRadioButton* once_;
    QRadioButton* hourly_;
    QRadioButton* daily_;
};
