/*
 * Checks how hooks chained on one widget share its events: the newest hook sees an event first,
 * the window last, and a hook that handles the event ends the walk. Hooks and window append to one
 * shared journal, so a single vector tells who saw an event and in what order. Send empties that
 * journal, delivers one event and returns a copy of the record. The application object must exist
 * before a widget is made, which SetUp sees to.
 */
#include "controls/HookWnd.h"

#include "QtTestApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Types from the user range keep Qt's own traffic, such as show and paint events, out of the
// comparison: only these two are ever noted.
const QEvent::Type Ping = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type Pong = static_cast<QEvent::Type>(QEvent::User + 2);

using Journal = std::vector<std::string>;

// A window that notes the test events that reach it.
class Window : public QWidget {
public:
    explicit Window(Journal& journal) : journal_(journal) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == Ping || event->type() == Pong)
            journal_.push_back("window");
        return QWidget::event(event);
    }

private:
    Journal& journal_;
};

// Notes its name for each test event and then handles or passes it on as the test sets it up. The
// destroyed flag belongs to the test, must outlive the hook, and may be null when nobody asks.
class RecordingHook : public CHookWnd {
public:
    RecordingHook(std::string name, Journal& journal, bool autoDelete = false,
                  bool* destroyed = nullptr)
        : CHookWnd(autoDelete), name_(std::move(name)), journal_(journal), destroyed_(destroyed)
    {
    }
    ~RecordingHook() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }

    // None equals neither Ping nor Pong, so by default a hook passes both on.
    QEvent::Type handles = QEvent::None;
    std::function<void()> action;
    // Kept apart from the journal because Send clears that one, while attach and detach notices
    // must add up over a whole test.
    std::vector<std::string> calls;

protected:
    bool WindowProc(QWidget*, QEvent* event) override
    {
        if (event->type() != Ping && event->type() != Pong)
            return false;
        // The name is noted before the action runs, so a hook that detaches itself in its action
        // still shows up as having seen the event.
        journal_.push_back(name_);
        if (action)
            action();
        return event->type() == handles;
    }
    void OnHooked(QWidget*) override { calls.push_back("hooked"); }
    void OnUnhooked(QWidget*) override { calls.push_back("unhooked"); }

private:
    std::string name_;
    Journal& journal_;
    bool* destroyed_;
};

class HookWndTest : public testing::Test {
protected:
    void SetUp() override { TestApplication(); }

    Journal Send(QWidget& target, QEvent::Type type)
    {
        journal.clear();
        QEvent event(type);
        // sendEvent delivers before it returns, so the event can live on the stack and the journal
        // is complete on the next line.
        QCoreApplication::sendEvent(&target, &event);
        return journal;
    }

    // Windows and hooks hold references to this member; as part of the fixture it outlives those
    // made in a test's body.
    Journal journal;
};

} // namespace

TEST_F(HookWndTest, NewestSeesFirstAndHandledEventsStop)
{
    Window window(journal);
    RecordingHook older("older", journal), newer("newer", journal);
    ASSERT_TRUE(older.Hook(&window));
    ASSERT_TRUE(newer.Hook(&window));
    newer.handles = Pong;

    EXPECT_EQ(Send(window, Ping), (Journal{"newer", "older", "window"}));
    EXPECT_EQ(Send(window, Pong), (Journal{"newer"}));
    EXPECT_EQ(CHookWnd::GetFirstHook(&window), &newer);
    EXPECT_EQ(newer.calls, Journal{"hooked"});

    // The refused second attach must not enter the hook in the chain twice; the next Ping would
    // then list "newer" two times.
    EXPECT_FALSE(newer.Hook(&window)) << "attached hooks must be detached first";
    EXPECT_EQ(Send(window, Ping), (Journal{"newer", "older", "window"}));

    EXPECT_EQ(newer.Unhook(), &window);
    EXPECT_EQ(newer.calls, (Journal{"hooked", "unhooked"}));
    EXPECT_EQ(CHookWnd::GetFirstHook(&window), &older);
    EXPECT_EQ(Send(window, Pong), (Journal{"older", "window"}));
    EXPECT_EQ(older.Unhook(), &window);
    EXPECT_EQ(CHookWnd::GetFirstHook(&window), nullptr);
    EXPECT_EQ(Send(window, Ping), (Journal{"window"}));
    EXPECT_EQ(older.Unhook(), nullptr);
}

TEST_F(HookWndTest, DetachingTheOlderKeepsTheNewerAndHooksMayComeBack)
{
    Window window(journal);
    RecordingHook first("first", journal), second("second", journal), third("third", journal);
    first.Hook(&window);
    second.Hook(&window);
    third.Hook(&window);

    second.Unhook();
    EXPECT_EQ(Send(window, Ping), (Journal{"third", "first", "window"}));
    // A hook that comes back does not regain its old place between the others but counts as the
    // newest.
    ASSERT_TRUE(second.Hook(&window));
    EXPECT_EQ(Send(window, Ping), (Journal{"second", "third", "first", "window"}));
}

TEST_F(HookWndTest, HookThatDetachesWhileHandlingPassesTheEventOn)
{
    Window window(journal);
    RecordingHook older("older", journal), middle("middle", journal), newer("newer", journal);
    RecordingHook latecomer("latecomer", journal);
    older.Hook(&window);
    middle.Hook(&window);
    newer.Hook(&window);
    // When this runs, newer and middle have seen the event. Middle leaves and latecomer enters at
    // the front, so the walk still has to reach latecomer and then older. On the second Ping
    // middle is gone and its action does not run again.
    middle.action = [&] {
        middle.Unhook();
        latecomer.Hook(&window);
    };

    // The walk goes on from the newest hook, passing over those that have seen the event.
    EXPECT_EQ(Send(window, Ping), (Journal{"newer", "middle", "latecomer", "older", "window"}));
    EXPECT_EQ(Send(window, Ping), (Journal{"latecomer", "newer", "older", "window"}));
}

TEST_F(HookWndTest, DestroyingTheWindowDetachesEveryHook)
{
    bool ownedDestroyed = false;
    bool keptDestroyed = false;
    auto window = std::make_unique<Window>(journal);
    RecordingHook kept("kept", journal, false, &keptDestroyed);
    // The test never deletes this hook: it is made with auto-delete on, and the window's end
    // destroys it. The flag lies outside the hook so that it can be read afterwards.
    auto* owned = new RecordingHook("owned", journal, true, &ownedDestroyed);
    ASSERT_TRUE(kept.Hook(window.get()));
    ASSERT_TRUE(owned->Hook(window.get()));

    window.reset();

    EXPECT_TRUE(ownedDestroyed) << "auto-delete hooks go with the window";
    EXPECT_FALSE(keptDestroyed);
    // The kept hook is told of the detachment although it never called Unhook itself.
    EXPECT_EQ(kept.calls, (Journal{"hooked", "unhooked"}));
    EXPECT_EQ(kept.Unhook(), nullptr);

    // A new window (often at the freed address) starts with a chain of its own.
    window = std::make_unique<Window>(journal);
    EXPECT_EQ(CHookWnd::GetFirstHook(window.get()), nullptr);
    ASSERT_TRUE(kept.Hook(window.get()));
    EXPECT_EQ(Send(*window, Ping), (Journal{"kept", "window"}));
    kept.Unhook();
}

TEST_F(HookWndTest, RefusedAttachesChangeNothing)
{
    RecordingHook hook("hook", journal);
    EXPECT_FALSE(hook.Hook(nullptr));
    EXPECT_EQ(hook.Unhook(), nullptr);
    EXPECT_EQ(CHookWnd::GetFirstHook(nullptr), nullptr);

    Window window(journal);
    // Starts as true, so that only a refusal written by the other thread satisfies the check; join
    // makes that write visible here.
    bool attachedElsewhere = true;
    std::thread other([&] { attachedElsewhere = hook.Hook(&window); });
    other.join();
    EXPECT_FALSE(attachedElsewhere) << "a window's first hook is installed on its own thread";
    EXPECT_EQ(hook.GetWindow(), nullptr);
    EXPECT_TRUE(hook.calls.empty());

    {
        // A hook destroyed while attached leaves the chain whole.
        RecordingHook shortLived("short", journal);
        // This hook is attached first and so stands behind the other one. It dies at the closing
        // brace, and the Ping below would walk on to a dead object if its destructor did not take
        // it out of the chain.
        shortLived.Hook(&window);
        hook.Hook(&window);
    }
    EXPECT_EQ(Send(window, Ping), (Journal{"hook", "window"}));
}
