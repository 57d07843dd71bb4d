// A wait window that shows nothing and records what it was asked to show: the owners it opened
// over, the lines of the steps, and the bar's last range and position. Tests install it with
// SetWaitProgressView.
#pragma once

#include "utility/process/WaitProgress.h"

#include <string>
#include <vector>

class QWidget;

struct RecordingWaitView : WaitProgressView {
    void Open(QWidget* owner) override { owners.push_back(owner); }
    void InsertLine(int, const std::string& text, int) override { lines.push_back(text); }
    void FinishLine(int) override {}
    void SetRange(int newTotal) override { total = newTotal; }
    void SetPosition(int newPosition) override { position = newPosition; }
    void Close() override {}
    QWidget* Window() override { return nullptr; }
    bool PumpMessages() override { return false; }

    std::vector<QWidget*> owners;
    std::vector<std::string> lines;
    int total = 0;
    int position = 0;
};
