#include "controls/HookWnd.h"

#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct HookChain {
    CHookWnd* first = nullptr;
};

// Every window's chain, found by its window; an entry lives as long as the window's filter.
std::mutex hookChainsMutex;
std::unordered_map<const QWidget*, HookChain> hookChains;

} // namespace

// Offers each event of its window to the chain and tears the chain down when the window goes;
// it is a child of the window and so is destroyed with it.
class HookChainFilter : public QObject {
public:
    explicit HookChainFilter(QWidget* window) : QObject(window), window_(window) {}
    ~HookChainFilter() override { TearDown(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return watched == window_ && Dispatch(event);
    }

private:
    bool Dispatch(QEvent* event);
    CHookWnd* NextToOffer(CHookWnd* offered, const std::vector<CHookWnd*>& seen);
    void TearDown();

    QWidget* window_;
};

bool HookChainFilter::Dispatch(QEvent* event)
{
    std::vector<CHookWnd*> seen;
    CHookWnd* hook = CHookWnd::GetFirstHook(window_);
    while (hook != nullptr) {
        seen.push_back(hook);
        if (hook->WindowProc(window_, event))
            return true;
        hook = NextToOffer(hook, seen);
    }
    return false;
}

// The hook after `offered`; when `offered` detached itself meanwhile, the first hook from the
// newest on that has not seen the event yet, so each hook is offered an event once.
CHookWnd* HookChainFilter::NextToOffer(CHookWnd* offered, const std::vector<CHookWnd*>& seen)
{
    std::lock_guard lock(hookChainsMutex);
    CHookWnd* candidate = offered->next_;
    if (offered->window_ != window_) {
        auto chain = hookChains.find(window_);
        candidate = chain == hookChains.end() ? nullptr : chain->second.first;
    }
    while (candidate != nullptr && std::find(seen.begin(), seen.end(), candidate) != seen.end())
        candidate = candidate->next_;
    return candidate;
}

void HookChainFilter::TearDown()
{
    CHookWnd* hook = CHookWnd::GetFirstHook(window_);
    while (hook != nullptr) {
        CHookWnd* next = nullptr;
        {
            std::lock_guard lock(hookChainsMutex);
            next = hook->next_;
        }
        hook->Unhook();
        if (hook->IsAutoDelete())
            delete hook;
        hook = next;
    }
    std::lock_guard lock(hookChainsMutex);
    hookChains.erase(window_);
}

CHookWnd::CHookWnd(bool autoDelete) : autoDelete_(autoDelete) {}

CHookWnd::~CHookWnd()
{
    Unhook();
}

QWidget* CHookWnd::GetWindow() const
{
    std::lock_guard lock(hookChainsMutex);
    return window_;
}

bool CHookWnd::Hook(QWidget* window)
{
    if (window == nullptr)
        return false;
    bool hasChain = false;
    {
        std::lock_guard lock(hookChainsMutex);
        if (window_ != nullptr)
            return false;
        hasChain = hookChains.contains(window);
    }
    if (!hasChain) {
        // Only the window's own thread installs its filter, so no other thread can race here.
        if (QThread::currentThread() != window->thread())
            return false;
        window->installEventFilter(new HookChainFilter(window));
    }
    {
        std::lock_guard lock(hookChainsMutex);
        if (window_ != nullptr)
            return false;
        // A chain that vanished meanwhile belonged to a window being destroyed.
        if (hasChain && !hookChains.contains(window))
            return false;
        HookChain& chain = hookChains[window];
        next_ = chain.first;
        chain.first = this;
        window_ = window;
    }
    OnHooked(window);
    return true;
}

QWidget* CHookWnd::Unhook()
{
    QWidget* window = nullptr;
    {
        std::lock_guard lock(hookChainsMutex);
        if (window_ == nullptr)
            return nullptr;
        window = window_;
        auto chain = hookChains.find(window);
        if (chain != hookChains.end()) {
            CHookWnd** link = &chain->second.first;
            while (*link != nullptr && *link != this)
                link = &(*link)->next_;
            if (*link == this)
                *link = next_;
        }
        window_ = nullptr;
        next_ = nullptr;
    }
    OnUnhooked(window);
    return window;
}

CHookWnd* CHookWnd::GetFirstHook(const QWidget* window)
{
    if (window == nullptr)
        return nullptr;
    std::lock_guard lock(hookChainsMutex);
    auto chain = hookChains.find(window);
    return chain == hookChains.end() ? nullptr : chain->second.first;
}

void CHookWnd::OnHooked(QWidget*) {}

void CHookWnd::OnUnhooked(QWidget*) {}
