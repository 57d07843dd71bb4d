/*
 * Keeps the two lists of a subject and its observers in step: Attach and Detach are the places
 * that change them, and they change both sides together. Notify walks the observers and calls
 * HandleNotification, which takes the observer off the subject, runs Update and puts it back.
 */
#include "utility/runtime/Observer.h"

#include "utility/runtime/LastError.h"

#include <algorithm>
#include <stdexcept>

namespace {

template <typename T> bool Contains(const std::vector<T*>& items, const T* item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

template <typename T> void Erase(std::vector<T*>& items, const T* item)
{
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

} // namespace

CSubject::~CSubject()
{
    // A copy, because Detach erases from observers_ during the loop.
    std::vector<CObserver*> observers = observers_;
    for (CObserver* observer : observers)
        Detach(observer);
}

void CSubject::Attach(CObserver* observer)
{
    if (observer == nullptr)
        throw std::runtime_error(InvalidArgumentsText());
    if (Contains(observers_, observer))
        return;
    observers_.push_back(observer);
    if (!Contains<CSubject>(observer->subjects_, this))
        observer->subjects_.push_back(this);
}

void CSubject::Detach(CObserver* observer)
{
    if (observer == nullptr || !Contains(observers_, observer))
        return;
    Erase(observers_, observer);
    Erase<CSubject>(observer->subjects_, this);
}

bool CSubject::IsAttached(const CObserver* observer) const
{
    return Contains(observers_, observer);
}

bool CSubject::Notify()
{
    // The walk goes over a copy, so updates may attach and detach freely. An observer that was
    // detached meanwhile may already be destroyed, and one that is attached again by
    // HandleNotification would undo the detaching: both are passed over.
    std::vector<CObserver*> observers = observers_;
    bool allSucceeded = true;
    for (CObserver* observer : observers) {
        if (!IsAttached(observer))
            continue;
        // The call stands before &&, so a failure earlier in the walk does not keep later
        // observers from being called.
        allSucceeded = observer->HandleNotification(this) && allSucceeded;
    }
    return allSucceeded;
}

CObserver::~CObserver()
{
    std::vector<CSubject*> subjects = subjects_;
    for (CSubject* subject : subjects) {
        if (subject->IsAttached(this))
            subject->Detach(this);
    }
}

bool CObserver::HandleNotification(CSubject* subject)
{
    if (subject == nullptr) {
        SetLastErrorText(InternalErrorText());
        return false;
    }
    // Detaching and attaching again moves the observer to the end of the list. A full walk over A,
    // B, C goes through B, C, A and C, A, B back to A, B, C; one ended by an exception in B leaves
    // C, A, B.
    subject->Detach(this);
    bool succeeded = false;
    try {
        succeeded = Update(subject);
    } catch (...) {
        subject->Attach(this);
        throw;
    }
    subject->Attach(this);
    return succeeded;
}
