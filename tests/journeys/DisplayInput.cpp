#include "journeys/DisplayInput.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace journeys {
namespace {

// The X button numbers of the left button and of the wheel's two directions.
constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;
constexpr std::uint32_t kShiftSymbol = 0xFFE1; // Shift_L
constexpr std::uint32_t kAltSymbol = 0xFFE9;   // Alt_L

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

    void Press(const KeyOf& key) const
    {
        const std::optional<KeyOf> shift = KeyFor(kShiftSymbol);
        if (key.shifted && shift)
            Fake(XCB_KEY_PRESS, shift->code);
        Fake(XCB_KEY_PRESS, key.code);
        Fake(XCB_KEY_RELEASE, key.code);
        if (key.shifted && shift)
            Fake(XCB_KEY_RELEASE, shift->code);
    }

    bool PressButton(int x, int y, std::uint8_t button, int times) const
    {
        if (!Usable())
            return false;
        Fake(XCB_MOTION_NOTIFY, 0, x, y);
        for (int i = 0; i < times; ++i) {
            Fake(XCB_BUTTON_PRESS, button);
            Fake(XCB_BUTTON_RELEASE, button);
        }
        Sync();
        return true;
    }
};

} // namespace

bool PressOnDisplay(DisplayKey key)
{
    const Display display;
    if (!display.Usable())
        return false;
    const std::optional<Display::KeyOf> found = display.KeyFor(static_cast<std::uint32_t>(key));
    if (!found)
        return false;
    display.Press(*found);
    display.Sync();
    return true;
}

bool PressAltOnDisplay(char letter)
{
    const Display display;
    if (!display.Usable())
        return false;
    const std::optional<Display::KeyOf> alt = display.KeyFor(kAltSymbol);
    const std::optional<Display::KeyOf> found = display.KeyFor(static_cast<std::uint8_t>(letter));
    if (!alt || !found || found->shifted)
        return false;
    display.Fake(XCB_KEY_PRESS, alt->code);
    display.Press(*found);
    display.Fake(XCB_KEY_RELEASE, alt->code);
    display.Sync();
    return true;
}

bool TypeOnDisplay(std::string_view text)
{
    const Display display;
    if (!display.Usable())
        return false;
    for (const char character : text) {
        // A printable ASCII character's key symbol is its own code.
        const std::optional<Display::KeyOf> found =
            display.KeyFor(static_cast<std::uint8_t>(character));
        if (character < ' ' || character > '~' || !found)
            return false;
        display.Press(*found);
    }
    display.Sync();
    return true;
}

bool ClickOnDisplay(int x, int y)
{
    return Display().PressButton(x, y, kLeftButton, 1);
}

bool TurnWheelOnDisplay(int x, int y, int notches)
{
    return Display().PressButton(x, y, notches > 0 ? kWheelDown : kWheelUp, std::abs(notches));
}

} // namespace journeys
