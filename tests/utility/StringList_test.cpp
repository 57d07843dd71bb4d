/*
 * Checks the list of texts that is split from separated input, edited by value, joined through a
 * pattern and archived. The bare tokenizer below it is checked for what it leaves undone, such as
 * trimming. The name functions use the same list to carry words or the three parts of a name.
 * Input beyond ASCII appears throughout, because splitting must not cut a UTF-8 character.
 */
#include "utility/address/NameParts.h"
#include "utility/text/StringList.h"
#include "utility/text/TokenizeString.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Items = std::vector<std::string>;

TEST(StringList, SplitsAtSeparators)
{
    struct Case {
        std::string text;
        bool allowDuplicates;
        Items expected;
    };
    // The first two cases differ only in the flag: the repeated "a" is dropped without it and kept
    // with it. Text made up of separators alone gives an empty list, not a list of empty items.
    const Case cases[] = {
        {" a, b;;a ,c ", false, {"a", "b", "c"}},
        {" a, b;;a ,c ", true, {"a", "b", "a", "c"}},
        {"", false, {}},
        {" ,;\t\n", false, {}},
        {"one", false, {"one"}},
        {"Élan,Жора", false, {"Élan", "Жора"}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(StringList(item.text, StringList::kUserSeparators, item.allowDuplicates).Items(),
                  item.expected)
            << item.text;

    // The duplicate test compares the untrimmed token, so " a" comes in beside "a".
    EXPECT_EQ(StringList("a, a", ",").Items(), (Items{"a", "a"}));
    EXPECT_EQ(StringList("x#y##z", "#").Items(), (Items{"x", "y", "z"}));
    EXPECT_EQ(StringList(static_cast<const char*>(nullptr), ",").Count(), 0u);
}

TEST(StringList, ReadsItemsByPosition)
{
    StringList list("a b c", " ");
    EXPECT_EQ(list.First(), "a");
    EXPECT_EQ(list.Get(2), "c");
    // Positions outside 0 to 2 give an empty text instead of failing, so a caller cannot tell them
    // from a stored empty item.
    EXPECT_EQ(list.Get(-1), "");
    EXPECT_EQ(list.Get(3), "");
    // GetNext searches by value; the last item and an unknown one both give an empty text.
    EXPECT_EQ(list.GetNext("a"), "b");
    EXPECT_EQ(list.GetNext("c"), "");
    EXPECT_EQ(list.GetNext("x"), "");
    EXPECT_EQ(StringList().First(), "");
    EXPECT_TRUE(StringList().IsEmpty());
}

TEST(StringList, AddsReplacesAndJoins)
{
    StringList list;
    list.Add("  a ");
    // Add trims and drops a blank text unless the second argument is true. Of the five calls here,
    // this one and the AddUnique of "a" change nothing, which leaves three items.
    list.Add("   ");
    list.Add("", true);
    list.AddUnique("a");
    list.AddUnique("b");
    EXPECT_EQ(list.Items(), (Items{"a", "", "b"}));

    // Join passes over the empty item, so three items give two parts and no stray separator. Each
    // %1% in the pattern is filled in, not just the first.
    EXPECT_EQ(list.Join(", ", "%1%"), "a, b");
    EXPECT_EQ(list.Join(" OR ", "%1% LIKE ?"), "a LIKE ? OR b LIKE ?");
    EXPECT_EQ(list.Join(",", "`%1%` = %1%"), "`a` = a,`b` = b");
    EXPECT_EQ(StringList().Join(",", "%1%"), "");

    EXPECT_FALSE(list.Replace("x", "y"));
    EXPECT_EQ(list.Items(), (Items{"a", "", "b"}));
    // A second "a" shows that Replace changes all matching items.
    list.Add("a");
    EXPECT_TRUE(list.Replace("a", " z "));
    EXPECT_EQ(list.Items(), (Items{" z ", "", "b", " z "})) << "the new text is stored as given";

    // Equality looks at the items and not at the separators they were split by; their order and
    // letter case do count.
    EXPECT_EQ(StringList("a,b", ","), StringList("a;b", ";"));
    EXPECT_FALSE(StringList("a,b", ",") == StringList("b,a", ","));
    EXPECT_FALSE(StringList("a", ",") == StringList("A", ","));
}

TEST(StringList, KeepsItsArchiveFormAsTheVectorOfTexts)
{
    StringList list("guid-1 guid 2", " ", true);
    std::ostringstream stream;
    {
        // Without the header the text carries no Boost library version, which would otherwise tie
        // the expected string to one release. The inner scope matters too: the archive writes its
        // closing line end when it is destroyed, before the stream is read.
        boost::archive::text_oarchive archive(stream, boost::archive::no_header);
        archive << list;
    }
    // Class information of the list and of its vector, then count, item version and the texts.
    EXPECT_EQ(stream.str(), "0 0 0 0 3 0 6 guid-1 4 guid 1 2\n");

    StringList read;
    std::istringstream input(stream.str());
    boost::archive::text_iarchive archive(input, boost::archive::no_header);
    archive >> read;
    EXPECT_EQ(read, list);
}

TEST(StringList, TokenizesWithoutEmptyTokens)
{
    // Unlike the list, the tokenizer does not trim: " b" keeps its blank.
    EXPECT_EQ(Utility::TokenizeString(",,a, b,,c,", ","), (Items{"a", " b", "c"}));
    EXPECT_EQ(Utility::TokenizeString("", ","), Items{});
    EXPECT_EQ(Utility::TokenizeString("abc", ""), Items{"abc"});
    EXPECT_EQ(Utility::TokenizeString("aЖbéc", "Жé"), (Items{"a", "b", "c"}));
    // In UTF-8 Ж is D0 96 and the separator З is D0 97, so a bytewise search would cut at the
    // shared D0.
    EXPECT_EQ(Utility::TokenizeString("Жé", "\xD0\x97"), Items{"Жé"}) << "З shares Ж's lead byte";
}

TEST(NameParts, SplitsAndJoinsNames)
{
    struct Case {
        std::string name;
        std::string first;
        std::string middle;
        std::string last;
    };
    // Of two words the second is the last name, not the middle one. From three words on, the
    // second is the middle name and all the rest is the last name, as in "de la Cruz".
    const Case cases[] = {
        {"", "", "", ""},
        {"Ann", "Ann", "", ""},
        {" Ann \t Lee ", "Ann", "", "Lee"},
        {"Ann Marie Lee", "Ann", "Marie", "Lee"},
        {"Juan Carlos de la Cruz", "Juan", "Carlos", "de la Cruz"},
        {"Ann\nAnn Lee", "Ann", "Ann", "Lee"},
    };
    for (const Case& item : cases) {
        StringList words = SplitNameWords(item.name);
        EXPECT_EQ(FirstNamePart(words), item.first) << item.name;
        EXPECT_EQ(MiddleNamePart(words), item.middle) << item.name;
        EXPECT_EQ(LastNamePart(words), item.last) << item.name;
    }

    // The list keeps an empty middle part so that each part stays at its position; joining skips
    // it, which avoids a double blank.
    StringList parts = MakeNameParts(" Ann ", "", "Lee ");
    EXPECT_EQ(parts.Items(), (Items{"Ann", "", "Lee"}));
    EXPECT_EQ(JoinNameParts(parts), "Ann Lee");
    EXPECT_EQ(JoinNameParts(MakeNameParts("", " ", "")), "");
}

} // namespace
