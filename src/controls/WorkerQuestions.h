// Questions a worker thread puts to the person: the question runs on the GUI thread (it may show
// a modal box there) while the worker waits for the answer. Once Close has been called, a
// waiting worker and every later question get the fallback answer at once, and a question still
// queued for the GUI thread is dropped unasked, so the GUI thread may end the work and wait for
// the worker without a deadlock.
#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class WorkerQuestions {
public:
    // Made on the GUI thread.
    WorkerQuestions();
    // Closes.
    ~WorkerQuestions();
    WorkerQuestions(const WorkerQuestions&) = delete;
    WorkerQuestions& operator=(const WorkerQuestions&) = delete;

    // The question's answer; on the GUI thread it is asked at once. The question is copied: it
    // must hold what it shows by value, as the worker may have gone on when it runs.
    int Ask(std::function<int()> question, int fallback);
    // GUI thread.
    void Close();

private:
    struct State {
        std::mutex mutex; // guards closed and the answers
        std::condition_variable answered;
        bool closed = false;
    };

    std::shared_ptr<State> state_;
    QObject receiver_; // lives on the GUI thread; queued questions die with it
};
