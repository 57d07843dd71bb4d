// Input a journey gives as a person does: through the X server of the test (XTEST), not through
// the program's driver. A key goes to the window that has the keyboard; a click or a turn of the
// wheel goes to the window under the pointer, and a window that a modal dialog blocks takes none
// of them. Each call returns once the X server has taken the input; the program sees it after.
#pragma once

#include <cstdint>
#include <string_view>

namespace journeys {

// The X key symbols the journeys press.
enum class DisplayKey : std::uint32_t {
    F1 = 0xFFBE,
    PageDown = 0xFF56,
    Tab = 0xFF09,
    Return = 0xFF0D,
    Escape = 0xFF1B
};

// Presses and releases the key; false when the display has no such key or no XTEST.
bool PressOnDisplay(DisplayKey key);
// Presses the letter's key with Alt held, as for a field's underlined letter ("Alt+S").
bool PressAltOnDisplay(char letter);
// Types the text key by key, with Shift where its character is a shifted one ("@"); printable
// ASCII only. False when a character has no key on the display.
bool TypeOnDisplay(std::string_view text);
// Moves the pointer to the point of the screen and clicks the left button there.
bool ClickOnDisplay(int x, int y);
// Moves the pointer to the point and turns the wheel by `notches`, down when positive.
bool TurnWheelOnDisplay(int x, int y, int notches);

} // namespace journeys
