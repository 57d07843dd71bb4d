#include "journeys/DisplayInput.h"

#include "journeys/ProgramDriver.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace journeys {
namespace {

// The X button numbers of the left button and of the wheel's two directions.
constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;
constexpr std::uint32_t kShiftSymbol = 0xFFE1;   // Shift_L
constexpr std::uint32_t kAltSymbol = 0xFFE9;     // Alt_L
constexpr std::uint32_t kControlSymbol = 0xFFE3; // Control_L
// A drag's moves: a window manager starts moving a window once the pointer went a few pixels.
constexpr int kDragSteps = 10;
// How long a drag's end waits between stirs of the pointer for the window manager to follow.
constexpr Milliseconds kStirPause{50};

struct Display {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection{
        xcb_connect(nullptr, nullptr), &xcb_disconnect};

    bool Usable() const
    {
        if (xcb_connection_has_error(connection.get()))
            return false;
        const xcb_query_extension_reply_t* xtest =
            xcb_get_extension_data(connection.get(), &xcb_test_id);
        return xtest && xtest->present;
    }
    xcb_window_t Root() const
    {
        return xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    }
    void Fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) const
    {
        xcb_test_fake_input(connection.get(), type, detail, XCB_CURRENT_TIME, Root(),
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    }
    // Waits until the server has handled every request sent so far.
    void Sync() const
    {
        std::free(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()),
                                            nullptr));
    }

    struct KeyOf {
        xcb_keycode_t code;
        bool shifted;
    };

    // The key that gives the symbol, and whether Shift must be held for it (the second column
    // of the keyboard mapping).
    std::optional<KeyOf> KeyFor(std::uint32_t symbol) const
    {
        const xcb_setup_t* setup = xcb_get_setup(connection.get());
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(
                connection.get(),
                xcb_get_keyboard_mapping(connection.get(), setup->min_keycode,
                                         static_cast<std::uint8_t>(count)),
                nullptr),
            &std::free);
        if (!mapping)
            return std::nullopt;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perCode = mapping->keysyms_per_keycode;
        for (int column = 0; column < std::min(perCode, 2); ++column)
            for (int code = 0; code < count; ++code)
                if (symbols[code * perCode + column] == symbol)
                    return KeyOf{static_cast<xcb_keycode_t>(setup->min_keycode + code),
                                 column == 1};
        return std::nullopt;
    }

    // The key, with Shift held where its symbol needs it and `held` (a modifier) when given.
    void Press(const KeyOf& key, std::optional<KeyOf> held = std::nullopt) const
    {
        if (key.shifted && !held)
            held = KeyFor(kShiftSymbol);
        if (held)
            Fake(XCB_KEY_PRESS, held->code);
        Fake(XCB_KEY_PRESS, key.code);
        Fake(XCB_KEY_RELEASE, key.code);
        if (held)
            Fake(XCB_KEY_RELEASE, held->code);
    }

    // Printable ASCII only; false at the first character without a key, with the ones before
    // typed.
    bool Type(std::string_view text) const
    {
        for (const char character : text) {
            // A printable ASCII character's key symbol is its own code.
            const std::optional<KeyOf> found = KeyFor(static_cast<std::uint8_t>(character));
            if (character < ' ' || character > '~' || !found)
                return false;
            Press(*found);
        }
        return true;
    }

    bool PressButton(int x, int y, std::uint8_t button, int times,
                     std::string_view typedAtOnce = {}) const
    {
        if (!Usable())
            return false;
        Fake(XCB_MOTION_NOTIFY, 0, x, y);
        for (int i = 0; i < times; ++i) {
            Fake(XCB_BUTTON_PRESS, button);
            Fake(XCB_BUTTON_RELEASE, button);
        }
        const bool typed = Type(typedAtOnce);
        Sync();
        return typed;
    }
};

} // namespace

namespace {

// The key, with `modifier` held when given, and the text typed on at once.
bool PressAndTypeOnDisplay(std::optional<std::uint32_t> modifier, DisplayKey key,
                           std::string_view typedAtOnce)
{
    const Display display;
    if (!display.Usable())
        return false;
    const std::optional<Display::KeyOf> found = display.KeyFor(static_cast<std::uint32_t>(key));
    std::optional<Display::KeyOf> held;
    if (modifier) {
        held = display.KeyFor(*modifier);
        if (!held || (found && found->shifted))
            return false;
    }
    if (!found)
        return false;
    display.Press(*found, held);
    const bool typed = display.Type(typedAtOnce);
    display.Sync();
    return typed;
}

} // namespace

bool PressOnDisplay(DisplayKey key)
{
    return PressAndTypeOnDisplay(std::nullopt, key, {});
}

bool PressOnDisplay(DisplayKey key, std::string_view typedAtOnce)
{
    return PressAndTypeOnDisplay(std::nullopt, key, typedAtOnce);
}

bool PressWithAltOnDisplay(DisplayKey key)
{
    return PressAndTypeOnDisplay(kAltSymbol, key, {});
}

bool PressWithAltOnDisplay(DisplayKey key, std::string_view typedAtOnce)
{
    return PressAndTypeOnDisplay(kAltSymbol, key, typedAtOnce);
}

bool PressWithControlOnDisplay(DisplayKey key)
{
    return PressAndTypeOnDisplay(kControlSymbol, key, {});
}

bool TypeOnDisplay(std::string_view text)
{
    const Display display;
    if (!display.Usable())
        return false;
    const bool typed = display.Type(text);
    display.Sync();
    return typed;
}

bool ClickOnDisplay(int x, int y)
{
    return Display().PressButton(x, y, kLeftButton, 1);
}

bool ClickOnDisplay(int x, int y, std::string_view typedAtOnce)
{
    return Display().PressButton(x, y, kLeftButton, 1, typedAtOnce);
}

bool TurnWheelOnDisplay(int x, int y, int notches)
{
    return Display().PressButton(x, y, notches > 0 ? kWheelDown : kWheelUp, std::abs(notches));
}

bool DragOnDisplay(int fromX, int fromY, int toX, int toY, const std::function<bool()>& followed)
{
    const Display display;
    if (!display.Usable())
        return false;
    display.Fake(XCB_MOTION_NOTIFY, 0, fromX, fromY);
    display.Fake(XCB_BUTTON_PRESS, kLeftButton);
    display.Sync();
    for (int step = 1; step <= kDragSteps; ++step) {
        display.Fake(XCB_MOTION_NOTIFY, 0, fromX + (toX - fromX) * step / kDragSteps,
                     fromY + (toY - fromY) * step / kDragSteps);
        display.Sync();
    }
    const auto deadline = std::chrono::steady_clock::now() + kStepBound;
    bool came = followed();
    while (!came && std::chrono::steady_clock::now() < deadline) {
        display.Fake(XCB_MOTION_NOTIFY, 0, toX + 1, toY);
        display.Fake(XCB_MOTION_NOTIFY, 0, toX, toY);
        display.Sync();
        std::this_thread::sleep_for(kStirPause);
        came = followed();
    }
    display.Fake(XCB_BUTTON_RELEASE, kLeftButton);
    display.Sync();
    return came;
}

namespace {

// The window's own window among the root's children: the frame a window manager put around it,
// or the window itself.
xcb_window_t TopLevelOf(xcb_connection_t* connection, xcb_window_t window)
{
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr),
            &std::free);
        if (!tree)
            return XCB_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

} // namespace

std::optional<std::array<int, 2>> WindowPlaceOnDisplay(std::uint32_t window)
{
    const Display display;
    if (xcb_connection_has_error(display.connection.get()))
        return std::nullopt;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> place(
        xcb_translate_coordinates_reply(
            display.connection.get(),
            xcb_translate_coordinates(display.connection.get(), window, display.Root(), 0, 0),
            nullptr),
        &std::free);
    if (!place)
        return std::nullopt;
    return std::array<int, 2>{place->dst_x, place->dst_y};
}

bool WindowOnTopAtOnDisplay(std::uint32_t window, int x, int y)
{
    const Display display;
    xcb_connection_t* connection = display.connection.get();
    if (xcb_connection_has_error(connection))
        return false;
    // The root's topmost mapped child that holds the point.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> atPoint(
        xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, display.Root(), display.Root(),
                                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
            nullptr),
        &std::free);
    return atPoint && atPoint->child != XCB_NONE &&
           atPoint->child == TopLevelOf(connection, window);
}

} // namespace journeys
