// One QApplication for the tests of an executable (offscreen platform, set by the test macro),
// made before the first test and destroyed after the last.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

class QtTestApplication : public testing::Environment {
public:
    void SetUp() override { application_ = new QApplication(argc_, argv_); }
    void TearDown() override { delete application_; }

private:
    int argc_ = 1;
    char name_[16] = "pursuivo-test";
    char* argv_[2] = {name_, nullptr};
    QApplication* application_ = nullptr;
};

inline testing::Environment* const qtTestApplication =
    testing::AddGlobalTestEnvironment(new QtTestApplication);

inline QApplication& TestApplication()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// Runs the event loop until `holds`; false when it never did within a bound that only a hang
// reaches.
inline bool ProcessEventsUntil(const std::function<bool()>& holds)
{
    QElapsedTimer waited;
    waited.start();
    while (!holds()) {
        if (waited.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
