// Lets an object watch and answer the events of a window it does not own. Several hooks may watch
// one window; they form a chain in which the newest hook sees each event first and a hook that
// handles an event ends its delivery (neither older hooks nor the window see it). Hooks can be
// attached and detached in any order. When the window is destroyed every hook still attached is
// detached, and those made with the auto-delete flag are deleted.
//
// One event filter per window offers the events to the chain; it stays installed for the
// window's life. The chains are kept in one process-wide table under one mutex.
#pragma once

class QEvent;
class QWidget;

class CHookWnd {
public:
    explicit CHookWnd(bool autoDelete = false);
    // Detaches the hook when it is still attached, so no chain keeps a dangling link (a derived
    // class's OnUnhooked is not called from here: that part of the object is gone already).
    virtual ~CHookWnd();
    CHookWnd(const CHookWnd&) = delete;
    CHookWnd& operator=(const CHookWnd&) = delete;

    // Makes this hook the window's newest. False, and nothing changes, for a null window, for a
    // hook that is attached already, and when the window has no chain yet and this is not the
    // window's thread (its event filter can only be installed there).
    virtual bool Hook(QWidget* window);
    // Detaches the hook; the window it was attached to, or null when it was not attached.
    virtual QWidget* Unhook();

    // The window's newest hook; null for a null window or one without hooks.
    static CHookWnd* GetFirstHook(const QWidget* window);

    QWidget* GetWindow() const;
    bool IsAutoDelete() const { return autoDelete_; }

protected:
    // Called after a successful attach and after a detach. During the teardown at destruction
    // the window is already being destroyed: use it as an identity only.
    virtual void OnHooked(QWidget* window);
    virtual void OnUnhooked(QWidget* window);

    // True when the hook handled the event, which then goes no further. Called on the window's
    // thread without the chain lock held, so it may attach and detach hooks. Like every Qt event
    // handler it must not throw.
    virtual bool WindowProc(QWidget* window, QEvent* event) = 0;

private:
    friend class HookChainFilter;

    const bool autoDelete_;
    // Guarded by the chain mutex.
    QWidget* window_ = nullptr;
    CHookWnd* next_ = nullptr;
};
