// A slider for a time-out in seconds, with a label beside it that spells the value out ("1 minute
// 5 s"). Dragging reports whole tens of seconds; every change reaches the connected handlers.
#pragma once

#include <QPointer>
#include <QSlider>

#include <functional>
#include <string>
#include <vector>

class QLabel;

// The label's text for a value in seconds: "1 second", "45 seconds", "1 minute ", "1 minute 1 s",
// "2 minutes 5 s"; empty for 0.
std::string TimeoutLabelText(int seconds);

class CTimeoutSlider : public QSlider {
public:
    // The label is the dialog's; not owned.
    explicit CTimeoutSlider(QLabel* label, QWidget* parent = nullptr);

    // Connects one more handler; handlers are called in the order of connection.
    void SetChangeHandler(std::function<void(int seconds)> handler);
    // Moves the slider there, then updates the label and calls the handlers.
    void SetValue(int seconds);

private:
    void Update(int seconds);

    QPointer<QLabel> label_;
    std::vector<std::function<void(int)>> handlers_;
    bool settingValue_ = false;
};
