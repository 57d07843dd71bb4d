// The observer pattern with links kept on both sides: a subject knows its observers and each
// observer knows its subjects, so whichever is destroyed first cuts the links on both sides.
// Neither side owns the other. Not locked: one thread at a time attaches, detaches and notifies.
#pragma once

#include <vector>

class CObserver;

class CSubject {
public:
    CSubject() = default;
    // A copy starts without observers: they attached to the original, not to the copy.
    CSubject(const CSubject&) {}
    CSubject& operator=(const CSubject&) { return *this; }
    virtual ~CSubject();

    // Appends the observer when it is not attached yet. A null observer is refused with a
    // std::runtime_error.
    void Attach(CObserver* observer);
    // Removes the observer when it is attached.
    void Detach(CObserver* observer);
    bool IsAttached(const CObserver* observer) const;

    // Offers the notification to every observer attached when it starts, in the order of
    // attachment; one detached meanwhile (also by being destroyed) is passed over. True when
    // every update returned true. An exception from an update ends the walk and is passed on.
    bool Notify();

private:
    friend class CObserver;
    std::vector<CObserver*> observers_;
};

class CObserver {
public:
    CObserver() = default;
    // A copy starts without subjects, as a copied subject starts without observers.
    CObserver(const CObserver&) {}
    CObserver& operator=(const CObserver&) { return *this; }
    virtual ~CObserver();

    // Calls Update with the observer detached from the subject meanwhile, so that a notification
    // raised by the update itself does not come back to it; it is attached again afterwards,
    // also when the update throws (the exception is passed on). A null subject stores the
    // internal-error text as the last error and gives false.
    bool HandleNotification(CSubject* subject);

    // What the observer does on a notification; false reports a failure to the notifier.
    virtual bool Update(CSubject* subject) = 0;

private:
    friend class CSubject;
    std::vector<CSubject*> subjects_;
};
