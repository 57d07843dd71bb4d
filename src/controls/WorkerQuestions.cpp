/*
 * Passes a question from a worker to the GUI thread and the answer back, using one mutex and one
 * condition variable for all questions.
 */
#include "controls/WorkerQuestions.h"

#include "controls/GuiThread.h"

WorkerQuestions::WorkerQuestions() : state_(std::make_shared<State>()) {}

WorkerQuestions::~WorkerQuestions()
{
    Close();
}

// The worker keeps its own hold of the shared state, so it may wake after this object is gone.
int WorkerQuestions::Ask(std::function<int()> question, int fallback)
{
    std::shared_ptr<State> state = state_;
    struct Answer {
        bool given = false;
        int value = 0;
    };
    // Shared with the queued call, which may still write here after the worker has left with the
    // fallback.
    auto answer = std::make_shared<Answer>();
    {
        std::lock_guard lock(state->mutex);
        if (state->closed)
            return fallback;
    }
    // Waiting here on the GUI thread would block the event loop that has to run the question.
    if (IsGuiThread())
        return question();
    QMetaObject::invokeMethod(
        &receiver_,
        [state, answer, question = std::move(question)] {
            {
                // Checked again, as Close may have run while the question was queued.
                std::lock_guard lock(state->mutex);
                if (state->closed)
                    return;
            }
            // Asked without the lock, so Close can run from a modal box's event loop.
            const int value = question();
            {
                std::lock_guard lock(state->mutex);
                answer->given = true;
                answer->value = value;
            }
            state->answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state->mutex);
    state->answered.wait(lock, [&] { return answer->given || state->closed; });
    // An answer already given wins over a later Close.
    return answer->given ? answer->value : fallback;
}

void WorkerQuestions::Close()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }
    state_->answered.notify_all();
}
