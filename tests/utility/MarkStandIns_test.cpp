// A box's text and the stored text it stands for map one to one: every direction character to its
// own stand-in and back, everything else (a name typed in letters, bytes that are not UTF-8, other
// private use characters) as it is.
#include "utility/text/MarkStandIns.h"

#include "utility/text/InvisibleCharacters.h"
#include "utility/text/Utf8.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(MarkStandIns, EachDirectionCharacterHasItsOwnStandInAndComesBack)
{
    std::set<char32_t> standIns;
    std::string stored = "<U+202E> \xFF\xD8 \xF4\x8F\xBF\xBD "; // a name, bad bytes, U+10FFFD
    for (char32_t mark : DirectionCharacters()) {
        const char32_t standIn = MarkStandIn(mark);
        EXPECT_TRUE(standIns.insert(standIn).second) << CodePointName(mark);
        EXPECT_EQ(MarkOfStandIn(standIn), mark);
        AppendUtf8(stored, mark);
        stored += "x";
    }
    EXPECT_EQ(standIns.size(), 12u);
    const std::string box = WithMarkStandIns(stored);
    for (char32_t character : Utf8ToUtf32(box))
        EXPECT_NE(ClassifyInvisible(character), InvisibleKind::Direction);
    EXPECT_EQ(WithoutMarkStandIns(box), stored);
    for (char32_t other : {U'a', U'\u200B', U'\U0010FFFD', U'\U0010202F', U'\U00100041'})
        EXPECT_EQ(MarkOfStandIn(other), 0u);
    EXPECT_EQ(MarkStandIn(U'\u200B'), 0u);
    EXPECT_EQ(WithMarkStandIns("plain <U+202E>"), "plain <U+202E>");
}

} // namespace
