/*
 * Drives the wait window's step on the GUI thread and, for work that can be cancelled, keeps
 * atomic counts and turns a cancel request into an exception at the next Begin or Step.
 */
#include "lists/MembersProgress.h"

void MembersProgress::Begin(int total)
{
    // A second Begin without an End closes the earlier step first.
    if (step_.IsActive())
        step_.End();
    step_.Begin("Working...", owner_, total < 0 ? 0 : total, WaitBarEveryStep);
}

void MembersProgress::Step(int count)
{
    if (step_.IsActive())
        step_.Step(count, true);
}

void MembersProgress::End()
{
    if (step_.IsActive())
        step_.End();
}

void CancellableProgress::Begin(int total)
{
    StopIfCancelled();
    done_ = 0;
    total_ = total;
}

void CancellableProgress::Step(int count)
{
    StopIfCancelled();
    done_ += count;
}

void CancellableProgress::StopIfCancelled() const
{
    if (cancelled_)
        throw Cancelled();
}
