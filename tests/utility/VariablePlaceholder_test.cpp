/*
 * Checks when a text counts as holding a placeholder. The delimiters are state shared between the
 * tests: they start out empty, and the first test must run before the second sets them.
 */
#include "utility/text/VariablePlaceholder.h"

#include <gtest/gtest.h>

TEST(VariablePlaceholder, FalseUntilTheDelimitersAreSet)
{
    EXPECT_FALSE(ContainsVariablePlaceholder("$(Email)"));
    EXPECT_EQ(GetVariablePlaceholderDelimiters(), (std::pair<std::string, std::string>{"", ""}));
}

TEST(VariablePlaceholder, FirstCloserMustFollowFirstOpener)
{
    SetVariablePlaceholderDelimiters("$(", ")");
    struct Case {
        const char* text;
        bool contains;
    };
    const Case cases[] = {
        {"$(Email)", true},
        {"Dear $(FirstName), hello", true},
        {"$()", true},
        {"a) then $(Email)", false}, // the first closer comes before the first opener
        {"$(Email", false},
        {"(Email)", false},
        {"$ (Email)", false},
        {"", false},
        {"x$(a$(b)", true},
    };
    // In "x$(a$(b)" the first opener is at 1 and the first closer at 7, so the second opener does
    // not matter.
    for (const auto& c : cases)
        EXPECT_EQ(ContainsVariablePlaceholder(c.text), c.contains) << c.text;
    EXPECT_EQ(GetVariablePlaceholderDelimiters().first, "$(");
}
