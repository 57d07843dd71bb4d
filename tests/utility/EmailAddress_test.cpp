/*
 * Reads written addresses and address lists, formats them and compares the parts. Single addresses
 * come first, then lists built from the same forms, then the helpers that take plain text. Parsing
 * is lenient: it keeps doubtful text as an address and leaves the refusal to IsValid(), so many
 * cases expect an odd address and not an error. The delimiters of merge fields are process-wide
 * and are set before the first test.
 */
#include "utility/address/AddressTexts.h"
#include "utility/address/EmailAddress.h"
#include "utility/text/VariablePlaceholder.h"
#include "utility/address/EmailAddressList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The engine sets the merge-field delimiters at start-up; address parsing depends on them.
class PlaceholderDelimiters : public testing::Environment {
public:
    void SetUp() override { SetVariablePlaceholderDelimiters("$(", ")"); }
};
// Registering during static initialisation puts SetUp() ahead of all tests. The framework owns the
// object and deletes it, so it must not be deleted here.
const auto* const placeholderDelimiters =
    testing::AddGlobalTestEnvironment(new PlaceholderDelimiters);

// A written text and the two parts it must be read into.
struct Reading {
    std::string text;
    std::string address;
    std::string displayName;
};

TEST(EmailAddress, ReadsEveryWrittenForm)
{
    // Single quotes go only when they enclose the whole name: 'Ann' becomes Ann, but 'Ann' Doe
    // keeps them. A comment in parentheses serves as the name only if there is no other, so (work)
    // after Ann is dropped. A missing closing bracket is forgiven, an unclosed double quote stays
    // as part of the name, and a route such as @relay.org: is left out of the address.
    const Reading readings[] = {
        {"Ann <a@x.org>", "a@x.org", "Ann"},
        {"\"Doe, Ann\" <a@x.org>", "a@x.org", "Doe, Ann"},
        {"(Ann) <a@x.org>", "a@x.org", "Ann"},
        {"<a@x.org> Ann", "a@x.org", "Ann"},
        {"a@x.org", "a@x.org", ""},
        {"a@x.org (Ann)", "a@x.org", "Ann"},
        {"\"Ann\" a@x.org", "a@x.org", "Ann"},
        {"\"Ann\" Lee <a@x.org>", "a@x.org", "Ann Lee"},
        {"Ann Lee", "Ann Lee", ""},
        {"  Ann  Lee   <  a@x.org >  ", "a@x.org", "Ann  Lee"},
        {"'Ann' <a@x.org>", "a@x.org", "Ann"},
        {"'Ann' Doe <ann@x.org>", "ann@x.org", "'Ann' Doe"},
        {"O'Neil <o@x.org>", "o@x.org", "O'Neil"},
        {"'Ann' a@x.org", "a@x.org", "Ann"},
        {"\"john doe\"@x.org", "\"john doe\"@x.org", ""},
        {"Ann (work) <a@x.org> (home)", "a@x.org", "Ann"},
        {"a@x.org (Ann (AJ) Lee)", "a@x.org", "Ann (AJ) Lee"},
        {"Ann <@relay.org:a@x.org>", "a@x.org", "Ann"},
        {"\"Ann <a@x.org>", "a@x.org", "\"Ann"},
        {"\"A\\x\" <a@x.org>", "a@x.org", "Ax"},
        {"\"Ann \\\"AJ\\\" \\\\ Lee\" <a@x.org>", "a@x.org", "Ann \"AJ\" \\ Lee"},
        {"Ann <a@x.org", "a@x.org", "Ann"},
        {"$(FirstName) <$(Email)>", "$(Email)", "$(FirstName)"},
        {"$(Email)", "$(Email)", ""},
        {"Jörg Müller <jm@x.de>", "jm@x.de", "Jörg Müller"},
        {"", "", ""},
        {"   ", "", ""},
    };
    for (const Reading& reading : readings) {
        EmailAddress address(reading.text);
        EXPECT_EQ(address.GetAddress(), reading.address) << reading.text;
        EXPECT_EQ(address.GetDisplayName(), reading.displayName) << reading.text;
    }
}

TEST(EmailAddress, ParseReportsWhereItStopped)
{
    std::ptrdiff_t end = -1;
    std::string address = "old";
    std::string name = "old";
    ASSERT_TRUE(ParseEmailAddress("a@x.org, b@y.org", 0, &end, &address, &name));
    // The address fills positions 0 to 6, so 7 is the comma. A caller walking a list steps over it
    // and goes on from 8, where the leading blank is skipped.
    EXPECT_EQ(end, 7) << "the separator is not consumed";
    // A caller that has no use for the name may pass null.
    ASSERT_TRUE(ParseEmailAddress("a@x.org, b@y.org", 8, &end, &address, nullptr));
    EXPECT_EQ(address, "b@y.org");
    // A failed parse empties the address and name but leaves the end position alone; the -1 set
    // here shows that it was not written.
    end = -1;
    EXPECT_FALSE(ParseEmailAddress("  ", 0, &end, &address, &name));
    EXPECT_EQ(address, "");
    EXPECT_EQ(name, "");
    EXPECT_EQ(end, -1);
}

TEST(EmailAddress, JudgesValidity)
{
    // The program's one address check (AddressCheck_test), merge fields besides.
    const std::pair<std::string, bool> cases[] = {
        {"ann@example.com", true},
        {"$(Email)", true},
        {"@example.com", false},
        {"a@@example.com", false},
        {std::string(300, 'a') + "@example.com", false},
        {"ann@.example", false},
        {"", false},
        {"ann.example.com", false},
        {"ann.lee@example", false},
        {"ann@example.", false},
        {"ann @example.com", false},
        {"ann@exa\tmple.com", false},
        {"ann@exa\nmple.com", false},
        {"ann@example.com\r", false},
    };
    // The two-argument constructor takes the name first and the address second, so each address
    // reaches the check as a part of its own.
    for (const auto& [address, valid] : cases)
        EXPECT_EQ(EmailAddress("", address).IsValid(), valid) << address;
}

TEST(EmailAddress, FormatsAndReadsBack)
{
    EXPECT_EQ(FormatEmailAddress("a@x.org", "John Smith"), "John Smith <a@x.org>");
    // A dot, comma or quote in the name makes it a quoted string, in which quotes and backslashes
    // get a backslash before them.
    EXPECT_EQ(FormatEmailAddress("a@x.org", "John Q. Smith"), "\"John Q. Smith\" <a@x.org>");
    EXPECT_EQ(FormatEmailAddress("a@x.org", "Smith, John"), "\"Smith, John\" <a@x.org>");
    EXPECT_EQ(FormatEmailAddress("a@x.org", "Say \"hi\""), "\"Say \\\"hi\\\"\" <a@x.org>");
    // Blanks around an address are trimmed and a blank name counts as none. Without an address the
    // empty brackets are still written.
    EXPECT_EQ(FormatEmailAddress(" a@x.org ", "  "), "a@x.org");
    EXPECT_EQ(FormatEmailAddress("  ", " "), "<>");
    EXPECT_EQ(FormatEmailAddress("", "Ann"), "Ann <>");

    // Names chosen to upset the quoting. The one ending in a backslash would swallow the closing
    // quote if its backslash were not doubled.
    const std::string names[] = {"Ann",    "Doe, Ann",  "A \"q\" \\ b", "back\\slash\\",
                                 "O'Neil", "Jörg (DE)", "x\\\"y"};
    for (const std::string& name : names) {
        EmailAddress original(name, "a@x.org");
        EmailAddress reread(original.Format());
        EXPECT_EQ(reread, original) << original.Format();
    }
}

TEST(EmailAddress, GivesDomainAndAddress)
{
    // The domain is all that follows the first @, so a second @ ends up in it.
    EXPECT_EQ(EmailAddress("", "a@b@x.org").GetDomain(), "b@x.org");
    EXPECT_EQ(EmailAddress("", "a@").GetDomain(), "");
    EXPECT_EQ(EmailAddress("", "ax.org").GetDomain(), "");
    // The flag asks for a text fit to show in place of an empty address.
    EXPECT_EQ(EmailAddress("").GetAddress(true), "(none)");
    EXPECT_EQ(EmailAddress("").GetAddress(false), "");
}

// Flattens a list to address and name pairs, so that whole lists can be compared in one check,
// order and empty entries included.
std::vector<std::pair<std::string, std::string>> Entries(const EmailAddressList& list)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const EmailAddress& entry : list)
        entries.emplace_back(entry.GetAddress(), entry.GetDisplayName());
    return entries;
}

TEST(EmailAddressList, ReadsListsWithEmptyEntries)
{
    using Entries_ = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string text;
        Entries_ expected;
    };
    const Case cases[] = {
        {"a@x.org, Ann <b@x.org>; \"Doe, Ann\" <c@x.org>",
         {{"a@x.org", ""}, {"b@x.org", "Ann"}, {"c@x.org", "Doe, Ann"}}},
        {"a@x.org,,b@x.org", {{"a@x.org", ""}, {"", ""}, {"b@x.org", ""}}},
        {",a@x.org", {{"", ""}, {"a@x.org", ""}}},
        {"a@x.org,", {{"a@x.org", ""}}},
        {"a@x.org ; ", {{"a@x.org", ""}}},
        {"", {}},
        {"   ", {}},
        {"a@x.org b@x.org", {{"a@x.org b@x.org", ""}}},
        {"Ann <a@x.org> Lee <b@x.org>", {{"a@x.org", "Ann"}, {"b@x.org", "Lee"}}},
        {"Ann < a@x.org >", {{"a@x.org", "Ann"}}},
        {"$(FirstName) <$(Email)>, x@y.org", {{"$(Email)", "$(FirstName)"}, {"x@y.org", ""}}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(Entries(EmailAddressList(item.text)), item.expected) << item.text;

    // The entry that holds both addresses contains a blank, and so is refused instead of being
    // sent to one of the two.
    EXPECT_FALSE(EmailAddressList("a@x.org b@x.org")[0].IsValid());
    EXPECT_TRUE(EmailAddressList("Ann < a@x.org >")[0].IsValid()) << "blanks inside <> are no part";
}

// Every recipient a text names is kept, or shows as an entry IsValid() refuses.
TEST(EmailAddressList, ReadsGroupsAndKeepsEveryRecipient)
{
    using Entries_ = std::vector<std::pair<std::string, std::string>>;
    // Group names and their punctuation are not entries, and the separator after a group's closing
    // semicolon adds no empty one. Text left over after a bracket becomes an entry of its own:
    // "junk" has no @ and so fails the check instead of vanishing. A group that is never closed
    // still gives its members.
    const std::pair<std::string, Entries_> cases[] = {
        {"Ann <a@x.org> Lee <b@x.org>, c@x.org", {{"a@x.org", "Ann"}, {"b@x.org", "Lee"}, {"c@x.org", ""}}},
        {"<a@x.org> Lee <b@x.org>", {{"a@x.org", ""}, {"b@x.org", "Lee"}}},
        {"Ann <a@x.org> junk", {{"a@x.org", "Ann"}, {"junk", ""}}},
        {"Team: a@x.org, b@x.org;", {{"a@x.org", ""}, {"b@x.org", ""}}},
        {"Team: a@x.org, Ann <b@x.org>;, c@x.org; d@x.org",
         {{"a@x.org", ""}, {"b@x.org", "Ann"}, {"c@x.org", ""}, {"d@x.org", ""}}},
        {"undisclosed-recipients:;", {}},
        {"Team: a@x.org; b@x.org", {{"a@x.org", ""}, {"b@x.org", ""}}},
        {"Open: a@x.org, b@x.org", {{"a@x.org", ""}, {"b@x.org", ""}}},
        {"\"Doe, Ann\" <a@x.org>, \"Lee; Bo\" <b@x.org>", {{"a@x.org", "Doe, Ann"}, {"b@x.org", "Lee; Bo"}}},
        {"J\xC3\xB6rg M\xC3\xBCller <j@x.de>, a@x.org", {{"j@x.de", "J\xC3\xB6rg M\xC3\xBCller"}, {"a@x.org", ""}}},
        {"\"X\" <evil@x.org> <a@x.org>", {{"evil@x.org", "X"}, {"a@x.org", ""}}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Entries(EmailAddressList(text)), expected) << text;

    EmailAddressList groups("Team: a@x.org, b@x.org;, c@x.org, undisclosed-recipients:;");
    ASSERT_EQ(groups.Groups().size(), 2u);
    EXPECT_EQ(groups.Groups()[0].name, "Team");
    EXPECT_EQ(groups.Groups()[0].count, 2u);
    EXPECT_EQ(groups.Groups()[1].name, "undisclosed-recipients");
    EXPECT_EQ(groups.Groups()[1].first, 3u);
    EXPECT_EQ(groups.Groups()[1].count, 0u);
    EXPECT_EQ(groups.Format(), "Team:a@x.org,b@x.org;,c@x.org,undisclosed-recipients:;");
    // Formatting what was read from formatted text must change nothing more, or a list saved
    // repeatedly would drift.
    EXPECT_EQ(EmailAddressList(groups.Format()).Format(), groups.Format());
    // The plain address form drops the groups and keeps their members in order; the empty group
    // leaves no trace.
    EXPECT_EQ(groups.FormatAddresses(), "a@x.org,b@x.org,c@x.org");
    EXPECT_EQ(EmailAddressList("\"Sales, North\": a@x.org;").Format(), "\"Sales, North\":a@x.org;");
}

// A list of many addresses is read in one pass (a benchmark measures the time).
TEST(EmailAddressList, ReadsLongLists)
{
    std::string text;
    // Each round ends with a separator, the last one too. As a trailing separator adds no entry,
    // the count is exactly the number of rounds.
    for (int index = 0; index < 160000; ++index)
        text += "Member " + std::to_string(index) + " <m" + std::to_string(index) + "@x.org>, ";
    EmailAddressList list(text);
    ASSERT_EQ(list.size(), 160000u);
    EXPECT_EQ(list[159999].GetAddress(), "m159999@x.org");
    EXPECT_EQ(list[159999].GetDisplayName(), "Member 159999");
}

TEST(EmailAddressList, FormatsAndEnumerates)
{
    // An empty entry ahead of the first address leaves no comma behind, but one between two
    // addresses does.
    EXPECT_EQ(EmailAddressList(",a@x.org").FormatAddresses(), "a@x.org");
    EXPECT_EQ(EmailAddressList("a@x.org,,b@x.org").FormatAddresses(), "a@x.org,,b@x.org");
    EXPECT_EQ(EmailAddressList("Ann <a@x.org>; \"Doe, Ann\" <c@x.org>").Format(),
              "Ann <a@x.org>,\"Doe, Ann\" <c@x.org>");
    EXPECT_EQ(EmailAddressList().Format(), "");

    EmailAddressList list("a@x.org, b@x.org");
    // The enumerator starts before the first entry, so MoveNext() has to succeed before Current()
    // is read. Once at the end it goes on returning false.
    auto enumerator = list.GetEnumerator();
    std::vector<std::string> seen;
    while (enumerator.MoveNext())
        seen.push_back(enumerator.Current().GetAddress());
    EXPECT_EQ(seen, (std::vector<std::string>{"a@x.org", "b@x.org"}));
    EXPECT_FALSE(enumerator.MoveNext());

    std::string visited;
    list.ForEach([&](const EmailAddress& entry) { visited += entry.GetAddress() + ";"; });
    EXPECT_EQ(visited, "a@x.org;b@x.org;");
}

TEST(AddressTexts, ExtractsNamesAndAddresses)
{
    EXPECT_EQ(ExtractEmailAddress("Ann <a@x.org>"), "a@x.org");
    EXPECT_EQ(ExtractEmailAddress("  "), "(none)");
    EXPECT_EQ(ExtractDisplayName("Ann <a@x.org>"), "Ann");
    EXPECT_EQ(ExtractDisplayName("a@x.org"), "");

    // The name is chosen in order: the display name, then the given fallback, then the part before
    // the @. "@x.org" has an empty part there and gives an empty name, while an empty text gives
    // "(none)".
    EXPECT_EQ(GetRecipientName("Ann Lee <a@x.org>", "Friend"), "Ann Lee");
    EXPECT_EQ(GetRecipientName("ann.lee@x.org", "Friend"), "Friend");
    EXPECT_EQ(GetRecipientName("ann.lee@x.org", ""), "ann.lee");
    EXPECT_EQ(GetRecipientName("@x.org", ""), "");
    EXPECT_EQ(GetRecipientName("", ""), "(none)");

    EXPECT_TRUE(IsValidEmailAddressList("a@x.org; Ann <b@x.org>"));
    EXPECT_FALSE(IsValidEmailAddressList(""));
    // A list needs at least one address, and every entry must be valid: a single bad or empty one
    // in the middle refuses the whole list.
    EXPECT_FALSE(IsValidEmailAddressList(" ,; "));
    EXPECT_FALSE(IsValidEmailAddressList("a@x.org, nobody, b@x.org"));
    EXPECT_FALSE(IsValidEmailAddressList("a@x.org,,b@x.org"));

    // The comma inside the quotes does not end the first entry, which comes back with its name and
    // quotes.
    EXPECT_EQ(GetFirstEmailAddress("\"Doe, Ann\" <a@x.org>, b@x.org"), "\"Doe, Ann\" <a@x.org>");
    EXPECT_EQ(GetFirstEmailAddress(""), "");
}

} // namespace
