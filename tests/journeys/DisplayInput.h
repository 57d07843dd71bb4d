// Input a journey gives as a person does: through the X server of the test (XTEST), not through
// the program's driver. A key goes to the window that has the keyboard; a click or a turn of the
// wheel goes to the window under the pointer, and a window that a modal dialog blocks takes none
// of them. Each call returns once the X server has taken the input; the program sees it after.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace journeys {

// The X key symbols the journeys press.
enum class DisplayKey : std::uint32_t {
    F1 = 0xFFBE,
    F4 = 0xFFC1,
    A = 0x0061,
    B = 0x0062,
    E = 0x0065,
    F = 0x0066,
    G = 0x0067,
    H = 0x0068,
    M = 0x006D,
    N = 0x006E,
    O = 0x006F,
    Q = 0x0071,
    S = 0x0073,
    T = 0x0074,
    V = 0x0076,
    X = 0x0078,
    Y = 0x0079,
    Z = 0x007A,
    PageDown = 0xFF56,
    Space = 0x0020,
    Tab = 0xFF09,
    Return = 0xFF0D,
    Escape = 0xFF1B
};

// Presses and releases the key; false when the display has no such key or no XTEST.
bool PressOnDisplay(DisplayKey key);
// The same with Alt held, as for a command key of the program or of the window manager (Alt+O,
// Alt+F4).
bool PressWithAltOnDisplay(DisplayKey key);
// The same, with the text typed on at once: the display takes the key and the text in one go,
// before the program has answered the key, as when a person jumps to a field and types.
bool PressOnDisplay(DisplayKey key, std::string_view typedAtOnce);
bool PressWithAltOnDisplay(DisplayKey key, std::string_view typedAtOnce);
// The same with Control held, as for the edit keys of a box (Ctrl+A, Ctrl+X, Ctrl+V, Ctrl+Z) or a
// command key of the program (Ctrl+Q).
bool PressWithControlOnDisplay(DisplayKey key);
// Types the text key by key, with Shift where its character is a shifted one ("@"); printable
// ASCII only. False when a character has no key on the display.
bool TypeOnDisplay(std::string_view text);
// Moves the pointer to the point of the screen and clicks the left button there.
bool ClickOnDisplay(int x, int y);
// The same, with the text typed on at once, before the program has answered the click.
bool ClickOnDisplay(int x, int y, std::string_view typedAtOnce);
// Moves the pointer to the point and turns the wheel by `notches`, down when positive.
bool TurnWheelOnDisplay(int x, int y, int notches);
// Presses the left button at one point, moves the pointer to the other in steps, as a hand does,
// and lets go there once `followed` is true. A window manager that takes the press late starts
// its move at a later step and follows only the pointer's moves after that: the pointer stirs at
// the end until it has. False when it never followed within the step's bound.
bool DragOnDisplay(int fromX, int fromY, int toX, int toY, const std::function<bool()>& followed);

// What a person sees where the window manager decides: a program names where its window is as
// soon as it asks for the place, and the window manager puts it there in its own time.
// Where the X server has the top left corner of `window` (a program's native window) now.
std::optional<std::array<int, 2>> WindowPlaceOnDisplay(std::uint32_t window);
// Whether a click at the point reaches `window` or the frame around it: that frame is the topmost
// window there.
bool WindowOnTopAtOnDisplay(std::uint32_t window, int x, int y);

} // namespace journeys
