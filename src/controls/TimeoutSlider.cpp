/*
 * Turns slider movement into a label text and handler calls, all through Update. User drags arrive
 * by the valueChanged signal, values set by code come through SetValue, which silences that signal
 * meanwhile.
 */
#include "controls/TimeoutSlider.h"

#include <QLabel>

std::string TimeoutLabelText(int seconds)
{
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    std::string text;
    if (minutes == 1)
        text = "1 minute ";
    else if (minutes > 1)
        text = std::to_string(minutes) + " minutes ";
    if (rest == 1)
        text += text.empty() ? "1 second" : "1 s";
    else if (rest > 1)
        text += std::to_string(rest) + (text.empty() ? " seconds" : " s");
    return text;
}

CTimeoutSlider::CTimeoutSlider(QLabel* label, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), label_(label)
{
    // A drag by the user reports whole tens of seconds; the slider stays where it was put.
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        // Integer division rounds down: position 67 is reported as 60.
        if (!settingValue_)
            Update(position / 10 * 10);
    });
}

void CTimeoutSlider::SetChangeHandler(std::function<void(int)> handler)
{
    handlers_.push_back(std::move(handler));
}

void CTimeoutSlider::SetValue(int seconds)
{
    settingValue_ = true;
    setValue(seconds);
    settingValue_ = false;
    // Called directly, so handlers run once with the exact value, 65 and not 60, and also when the
    // slider was already there and emits no signal.
    Update(seconds);
}

void CTimeoutSlider::Update(int seconds)
{
    QString text = QString::fromStdString(TimeoutLabelText(seconds));
    if (label_ && label_->text() != text)
        label_->setText(text);
    for (const auto& handler : handlers_)
        handler(seconds);
}
