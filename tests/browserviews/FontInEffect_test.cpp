// The family the font box shows for the body's computed font-family list: the first installed
// family, a generic name as the view's settings resolve it, and the standard family otherwise.
#include "browserviews/FontInEffect.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(FontInEffect, TheFirstFamilyDrawnWithWins)
{
    const GenericFontFamilies generics{"Standard Serif", "Plain Serif", "Plain Sans",
                                       "Plain Mono",     "Hand",        "Fancy"};
    const std::set<QString> installed{"Liberation Sans", "Trebuchet MS", "Plain Sans"};
    const auto isInstalled = [&](const QString& family) { return installed.count(family) > 0; };
    const struct {
        const char* families;
        const char* shown;
    } cases[] = {
        {"", "Standard Serif"},
        {"\"Trebuchet MS\", Arial, sans-serif", "Trebuchet MS"},
        {"Arial, 'Liberation Sans', sans-serif", "Liberation Sans"},
        {"Arial, Helvetica, sans-serif", "Plain Sans"},
        {"Arial, Helvetica", "Standard Serif"},
        {"Courier, MONOSPACE", "Plain Mono"},
        {"serif", "Plain Serif"},
        {"cursive", "Hand"},
        {"fantasy", "Fancy"},
        {"-webkit-standard", "Standard Serif"},
        {" \"\" , \"Liberation Sans\"", "Liberation Sans"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FamilyInEffect(c.families, generics, isInstalled), c.shown) << c.families;
}

} // namespace
