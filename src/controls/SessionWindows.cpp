/*
 * Answers whether a process session has a window on the X11 desktop by asking the X server
 * directly. It reads the window list from the root window, then each listed window's process id,
 * and compares that process's session with the one wanted. The first match ends the search. Each
 * reply is a malloc'ed block owned by a smart pointer, so the early returns free it.
 */
#include "controls/SessionWindows.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks for an existing atom only: a name nobody has registered yields XCB_ATOM_NONE and
    // is not created.
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// Up to `count` 32-bit values of the window's property.
XcbReply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                            xcb_atom_t property, xcb_atom_t type,
                                            std::uint32_t count)
{
    return {xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, property, type, 0, count),
                nullptr),
            &std::free};
}

} // namespace

bool SessionShowsAWindow(pid_t session)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_atom_t clientList = InternAtom(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t windowPid = InternAtom(connection, "_NET_WM_PID");
    if (clientList == XCB_ATOM_NONE || windowPid == XCB_ATOM_NONE)
        return false;
    constexpr std::uint32_t kListedWindows = 4096;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto list = Property(connection, root, clientList, XCB_ATOM_WINDOW, kListedWindows);
    if (!list)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes, so 12 bytes are 3 windows; an absent property has length 0 and the
    // loop does not run.
    const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
    for (int index = 0; index < count; ++index) {
        const auto pid = Property(connection, windows[index], windowPid, XCB_ATOM_CARDINAL, 1);
        // A window may have closed since the list was read, or carry no process id; it is skipped
        // and the search goes on.
        if (!pid || xcb_get_property_value_length(pid.get()) != sizeof(std::uint32_t))
            continue;
        const auto owner = pid_t(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
        // The test for a positive id matters because getsid(0) would answer for the calling
        // process itself.
        if (owner > 0 && getsid(owner) == session)
            return true;
    }
    return false;
}
