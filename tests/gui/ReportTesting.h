// What the tests of the status view's reports share: the application object, a wait that runs
// the report's ticks until a condition holds, and an answer for the program's message boxes.
#pragma once

#include "utility/runtime/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace reporttest {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "pursuivo-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

// Runs `tick` and the GUI's events until the condition holds; false after a minute (a hang
// detector, not a time bound).
inline bool TickUntil(const std::function<void()>& tick, const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        QApplication::processEvents();
        tick();
        if (condition())
            return true;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

inline int& BoxAnswer()
{
    static int answer = IDYES;
    return answer;
}

inline std::vector<MessageBoxRequest>& ShownBoxes()
{
    static std::vector<MessageBoxRequest> boxes;
    return boxes;
}

inline int AnswerBox(MessageBoxRequest& request)
{
    ShownBoxes().push_back(request);
    return BoxAnswer();
}

} // namespace reporttest
