/*
 * Converts colours between RGB and hue, lightness and saturation, and lightens or darkens them.
 * TransformHls goes there and back: RgbToHls packs the three values into one integer, MovePercent
 * shifts two of them, and HlsToRgb works the channels out through HueToChannel. Nothing is kept
 * between calls.
 */
#include "controls/ColorMath.h"

#include <QColor>

#include <algorithm>

namespace {

constexpr ColorRef PackHls(int hue, int lightness, int saturation)
{
    return MakeRgb(hue, lightness, saturation);
}

int MovePercent(int value, int percent)
{
    // With a percentage from -100 to 100 the result stays within 0-255: 200 becomes 227 at 50 (200
    // + 27) and 100 at -50.
    if (percent > 0)
        return value + (255 - value) * percent / 100;
    if (percent < 0)
        return value * (100 + percent) / 100;
    return value;
}

} // namespace

ColorRef RgbToHls(ColorRef color)
{
    const int red = RedOf(color), green = GreenOf(color), blue = BlueOf(color);
    const int max = std::max({red, green, blue});
    const int min = std::min({red, green, blue});
    const double lightness = (max + min) / 510.0;
    // A grey has no hue, and its delta of 0 would be a divisor below.
    if (max == min)
        return PackHls(0, static_cast<int>(lightness * 255), 0);

    const double delta = max - min;
    const double saturation = lightness <= 0.5 ? delta / (max + min) : delta / (510.0 - max - min);
    const double cr = (max - red) / delta, cg = (max - green) / delta, cb = (max - blue) / delta;
    double hue = 0;
    // Where two channels share the maximum, the later test overwrites the hue with the same angle.
    // For (200, 100, 50) red gives (1 + 6 - 0.667) * 60 = 380, which is brought back to 20 degrees
    // and stored as 14.
    if (red == max)
        hue = (cb + 6 - cg) * 60;
    if (green == max)
        hue = (cr + 2 - cb) * 60;
    if (blue == max)
        hue = (cg + 4 - cr) * 60;
    if (hue > 360)
        hue -= 360;
    return PackHls(static_cast<int>(hue * 255 / 360), static_cast<int>(lightness * 255),
                   static_cast<int>(saturation * 255));
}

int HueToChannel(double m1, double m2, double hue)
{
    // HlsToRgb passes -120 to 480 degrees, so one turn either way is enough.
    if (hue > 360)
        hue -= 360;
    else if (hue < 0)
        hue += 360;
    double value = m1;
    if (hue < 60)
        value = m1 + (m2 - m1) * hue / 60;
    else if (hue < 180)
        value = m2;
    else if (hue < 240)
        value = m1 + (m2 - m1) * (240 - hue) / 60;
    return static_cast<int>(value * 255);
}

ColorRef HlsToRgb(ColorRef hls)
{
    const int lightnessByte = GreenOf(hls);
    if (BlueOf(hls) == 0)
        return MakeRgb(lightnessByte, lightnessByte, lightnessByte);
    const double lightness = lightnessByte / 255.0;
    const double saturation = BlueOf(hls) / 255.0;
    // m2 is the strongest channel and m1 the weakest, with the lightness midway: 0.4 at saturation
    // 0.5 gives 0.6 and 0.2.
    const double m2 = lightness <= 0.5 ? lightness * (1 + saturation)
                                       : lightness + saturation - lightness * saturation;
    const double m1 = 2 * lightness - m2;
    const double hue = RedOf(hls) * 360.0 / 255;
    return MakeRgb(HueToChannel(m1, m2, hue + 120), HueToChannel(m1, m2, hue),
                   HueToChannel(m1, m2, hue - 120));
}

ColorRef TransformHls(ColorRef color, int lightnessPercent, int saturationPercent)
{
    ColorRef hls = RgbToHls(color);
    return HlsToRgb(PackHls(RedOf(hls), MovePercent(GreenOf(hls), lightnessPercent),
                            MovePercent(BlueOf(hls), saturationPercent)));
}

ColorRef LightenColor(ColorRef color, int amount)
{
    // Each channel is decided alone, so the hue can shift: 60 added to (200, 100, 50) gives (200,
    // 160, 110).
    auto lighten = [amount](int channel) {
        return channel + amount > 255 ? channel : channel + amount;
    };
    return MakeRgb(lighten(RedOf(color)), lighten(GreenOf(color)), lighten(BlueOf(color)));
}

ColorRef DarkenColor(ColorRef color, int amount)
{
    auto darken = [amount](int channel) { return channel < amount ? channel : channel - amount; };
    return MakeRgb(darken(RedOf(color)), darken(GreenOf(color)), darken(BlueOf(color)));
}

QColor ToQColor(ColorRef color)
{
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

ColorRef FromQColor(const QColor& color)
{
    return MakeRgb(color.red(), color.green(), color.blue());
}
