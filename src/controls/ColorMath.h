// Colour arithmetic of the program's own painting (the progress bar's shades, highlights): colours
// as 32-bit RGB values with red in the low byte, and their hue, lightness and saturation packed
// the same way (hue 0-255 for 0-360 degrees in byte 0, lightness in byte 1, saturation in byte 2).
// Pure functions; results are truncated, not rounded, so a round trip may lose a unit.
#pragma once

#include <cstdint>

class QColor;

using ColorRef = std::uint32_t;

constexpr ColorRef MakeRgb(int red, int green, int blue)
{
    return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int RedOf(ColorRef color)
{
    return color & 0xFF;
}
constexpr int GreenOf(ColorRef color)
{
    return (color >> 8) & 0xFF;
}
constexpr int BlueOf(ColorRef color)
{
    return (color >> 16) & 0xFF;
}

ColorRef RgbToHls(ColorRef color);
ColorRef HlsToRgb(ColorRef hls);
// One channel (0-255) of HlsToRgb for a hue in degrees.
int HueToChannel(double m1, double m2, double hue);

// Moves the lightness and the saturation by a percentage each: towards 255 when positive, towards
// 0 when negative; the hue stays.
ColorRef TransformHls(ColorRef color, int lightnessPercent, int saturationPercent);

// Adds (subtracts) the amount to (from) each channel; a channel that would pass 255 (0) is left
// as it was rather than clamped.
ColorRef LightenColor(ColorRef color, int amount);
ColorRef DarkenColor(ColorRef color, int amount);

QColor ToQColor(ColorRef color);
ColorRef FromQColor(const QColor& color);
