/*
 * Reads the stacking order from the X server itself, but changes it only by asking the window
 * manager. To compare two windows it climbs from each to its frame and looks up both frames among
 * the root's children. Both kinds of request go through one helper that builds a client message
 * and sends it to the root. Nothing here waits for the window manager to act, so an order read
 * just after a request may still be the old one.
 */
#include "controls/WindowStackOnDisplay.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

using TreeReply = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>;

xcb_connection_t* DisplayConnection()
{
    // Null before the application object exists, and on any platform other than X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

TreeReply Tree(xcb_connection_t* connection, xcb_window_t window)
{
    // The request is sent and its reply awaited at once, so each call costs a round trip. An
    // error, such as a window already destroyed, gives a null reply. xcb allocates replies with
    // malloc, hence free as the deleter.
    return {xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr),
            &std::free};
}

// The root's child that holds the window: the frame the window manager put around it.
xcb_window_t FrameOf(xcb_connection_t* connection, xcb_window_t window)
{
    for (;;) {
        const TreeReply tree = Tree(connection, window);
        if (!tree)
            return XCB_NONE;
        // With window 30 inside 20 and 20 directly under the root, the climb from 30 returns 20. A
        // window without a frame is returned itself.
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

xcb_window_t Root(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// A request about `window` to the window manager, as EWMH has it: a message to the root window.
// Every client that watches the root's children hears it too, and so, where `heardByWatchers`,
// does every one that watches the root itself (this program among them).
void AskWindowManager(xcb_connection_t* connection, QWindow& window, std::string_view request,
                      const std::array<std::uint32_t, 3>& data, bool heardByWatchers = false)
{
    // The 0 lets the server create the name if it is unknown, so a missing reply means that the
    // request itself failed.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, std::uint16_t(request.size()), request.data()), nullptr),
        &std::free);
    if (!atom)
        return;
    // Zeroed first: the payload has five 32-bit words and the caller fills only three.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = atom->atom;
    std::copy(data.begin(), data.end(), message.data.data32);
    const std::uint32_t heardBy =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
        (heardByWatchers ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT);
    xcb_send_event(connection, 0, Root(connection), heardBy,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace

std::optional<bool> IsAboveOnDisplay(QWindow& window, QWindow& other)
{
    xcb_connection_t* connection = DisplayConnection();
    if (!connection || !window.handle() || !other.handle() || !window.isVisible() ||
        !other.isVisible())
        return std::nullopt;
    const xcb_window_t frame = FrameOf(connection, xcb_window_t(window.winId()));
    const xcb_window_t otherFrame = FrameOf(connection, xcb_window_t(other.winId()));
    // Read after both climbs. A frame that has left the root's children by then is not found
    // below, and the answer is empty instead of a guess.
    const TreeReply stack = Tree(connection, Root(connection));
    if (!stack || frame == XCB_NONE || otherFrame == XCB_NONE)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(stack.get());
    const int count = xcb_query_tree_children_length(stack.get());
    int place = -1;
    int otherPlace = -1;
    for (int index = 0; index < count; ++index) { // bottom first
        if (children[index] == frame)
            place = index;
        if (children[index] == otherFrame)
            otherPlace = index;
    }
    if (place < 0 || otherPlace < 0)
        return std::nullopt;
    // With children {5, 9, 7}, frame 7 at place 2 lies above frame 5 at place 0. Two windows in
    // the same frame give false.
    return place > otherPlace;
}

void RestackOnDisplay(QWindow& window, QWindow& sibling, bool above)
{
    xcb_connection_t* connection = DisplayConnection();
    if (!connection || !window.handle() || !sibling.handle())
        return;
    constexpr std::uint32_t kFromPager = 2;
    // The three words are the source of the request, the sibling and the stacking mode, in the
    // order EWMH lays down.
    AskWindowManager(connection, window, "_NET_RESTACK_WINDOW",
                     {kFromPager, std::uint32_t(sibling.winId()),
                      above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW});
}

bool ActivateOnDisplay(QWindow& window)
{
    xcb_connection_t* connection = DisplayConnection();
    if (!connection || !window.handle())
        return false;
    constexpr std::uint32_t kFromApplication = 1;
    AskWindowManager(connection, window, "_NET_ACTIVE_WINDOW",
                     {kFromApplication, XCB_CURRENT_TIME, XCB_NONE}, true);
    // Says only that there was a display and a native window to ask for, not that the window
    // manager agreed.
    return true;
}
