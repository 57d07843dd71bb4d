#include "journeys/WindowManager.h"

#include "journeys/ProgramDriver.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>

namespace journeys {
namespace {

using Clock = std::chrono::steady_clock;

// How often the wait for the announcement also looks whether openbox ended without making one.
constexpr Milliseconds kEndCheck{200};

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// The window that the property names on `window`, none when it names none.
xcb_window_t WindowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) != sizeof(xcb_window_t))
        return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A window manager announces itself as EWMH asks: the root window names a window of the
// manager's, which names itself in the same property.
bool ManagerAnnounced(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t check)
{
    const xcb_window_t own = WindowProperty(connection, root, check);
    return own != XCB_NONE && WindowProperty(connection, own, check) == own;
}

} // namespace

std::uint32_t ActiveWindowOnDisplay()
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return XCB_NONE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    return WindowProperty(connection.get(), root, Atom(connection.get(), "_NET_ACTIVE_WINDOW"));
}

WindowManager::WindowManager() : folder_(testsupport::MakeScratchFolder("openbox"))
{
    const std::filesystem::path log = folder_ / "openbox.log";
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) {
        ADD_FAILURE() << "no X display to manage";
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const xcb_atom_t check = Atom(connection.get(), "_NET_SUPPORTING_WM_CHECK");
    // Watch the root window's properties before openbox starts, so its announcement is seen.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection.get(), root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection.get());
    // The packaged configuration, never one of the home the tests run in.
    process_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable", "--config-file",
                                 "/etc/xdg/openbox/rc.xml"},
        log);
    const auto deadline = Clock::now() + kStepBound;
    bool announced = ManagerAnnounced(connection.get(), root, check);
    while (!announced && process_->Running() && Clock::now() < deadline) {
        pollfd ready{xcb_get_file_descriptor(connection.get()), POLLIN, 0};
        poll(&ready, 1, int(kEndCheck.count()));
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
            changed = changed || (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            std::free(event);
        }
        if (changed)
            announced = ManagerAnnounced(connection.get(), root, check);
    }
    EXPECT_TRUE(announced) << "openbox did not take the display: "
                           << (process_->Running() ? "not within the step's bound" : "it ended")
                           << "; its output: " << testsupport::ReadFileBytes(log);
}

WindowManager::~WindowManager() = default;

} // namespace journeys
