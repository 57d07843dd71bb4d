/*
 * Checks shading and RGB/HLS conversion on packed colours, one table row per case, then the trip
 * through TransformHls and back. An HLS colour travels in the same ColorRef as an RGB one, with
 * hue, lightness and saturation in the red, green and blue places, each scaled to 255.
 */
#include "controls/ColorMath.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct ColorCase {
    const char* name;
    ColorRef input;
    ColorRef expected;
};

TEST(ColorMath, ShadesAndConversions)
{
    // The 10 is added to each channel and is not a percentage: 10 becomes 20, while 250 would
    // become 260 and so stays 250.
    const auto lightenBy10 = [](ColorRef c) { return LightenColor(c, 10); };
    const auto darkenBy10 = [](ColorRef c) { return DarkenColor(c, 10); };
    // The operation is a plain function pointer, so the lambdas above fit here only while they
    // capture nothing.
    const struct {
        ColorRef (*operation)(ColorRef);
        ColorCase test;
    } cases[] = {
        {lightenBy10,
         {"lighten leaves a channel that would pass 255", MakeRgb(250, 100, 10),
          MakeRgb(250, 110, 20)}},
        {darkenBy10,
         {"darken leaves a channel below the amount", MakeRgb(5, 100, 200), MakeRgb(5, 90, 190)}},
        {RgbToHls, {"red is hue 360 degrees", MakeRgb(255, 0, 0), MakeRgb(255, 127, 255)}},
        {RgbToHls, {"green", MakeRgb(0, 255, 0), MakeRgb(85, 127, 255)}},
        {RgbToHls, {"blue", MakeRgb(0, 0, 255), MakeRgb(170, 127, 255)}},
        {RgbToHls, {"grey has no hue or saturation", MakeRgb(100, 100, 100), MakeRgb(0, 100, 0)}},
        {HlsToRgb, {"green back, truncated", MakeRgb(85, 127, 255), MakeRgb(0, 254, 0)}},
        {HlsToRgb, {"saturation 0 is the lightness grey", MakeRgb(40, 77, 0), MakeRgb(77, 77, 77)}},
    };
    for (const auto& [operation, test] : cases)
        EXPECT_EQ(operation(test.input), test.expected) << test.name;
}

TEST(ColorMath, TransformingByNothingKeepsTheColourUpToTruncation)
{
    // A hue unit is 1.4 degrees: a steep channel may lose up to 6 units on the way.
    for (ColorRef color : {MakeRgb(200, 30, 90), MakeRgb(10, 140, 250), MakeRgb(255, 255, 0)}) {
        ColorRef same = TransformHls(color, 0, 0);
        EXPECT_LE(std::abs(RedOf(same) - RedOf(color)), 6);
        EXPECT_LE(std::abs(GreenOf(same) - GreenOf(color)), 6);
        EXPECT_LE(std::abs(BlueOf(same) - BlueOf(color)), 6);
    }
    // Lightness takes 40 % of the 165 left above 90, which is 66, giving 156. The lower saturation
    // changes nothing, as a grey has none.
    ColorRef grey = TransformHls(MakeRgb(90, 90, 90), 40, -30);
    EXPECT_EQ(RedOf(grey), GreenOf(grey));
    EXPECT_EQ(GreenOf(grey), BlueOf(grey));
    EXPECT_EQ(RedOf(grey), 90 + (255 - 90) * 40 / 100) << "lighter by 40 % of what is left";
}

} // namespace
