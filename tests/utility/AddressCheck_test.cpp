// The one address check every intake uses: what an address is (RFC 5321's lengths, one "@",
// a domain of valid labels) and the words each refusal is given.
#include "utility/address/AddressCheck.h"
#include "utility/text/PrintableText.h"
#include "utility/text/VariablePlaceholder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AddressCheck, TakesOneBareAddressOfValidLengthsAndLabels)
{
    SetVariablePlaceholderDelimiters("$(", ")"); // as the engine sets them at start-up
    const std::string local64(64, 'a');
    const std::string label63(63, 'd');
    // 64 + 1 + 63 + 1 + 63 + 1 + 61 = 254
    const std::string longest = local64 + "@" + label63 + "." + label63 + "." +
                                std::string(57, 'e') + ".com";
    const struct {
        std::string address;
        std::string refusal; // empty: taken
    } cases[] = {
        {"ann@example.com", ""},
        {"Ann.Lee+news@mail.example.co.uk", ""},
        {"o'brien_x-y=z!#$%&*/?^`{|}~@example.com", ""},
        {"jörg@müller.example", ""},
        {"ann@xn--mller-kva.example", ""},
        {"ann@1.2.3.example", ""},
        {local64 + "@example.com", ""},
        {longest, ""},
        {"", "No e-mail address"},
        {"victim@x.org\nBcc: evil@y.org", "The e-mail address holds a line end"},
        {"victim@x.org\r", "The e-mail address holds a line end"},
        {std::string("ann\0@x.org", 10), "The e-mail address holds a control character"},
        {"ann\t@x.org", "The e-mail address holds a control character"},
        {"ann\x7F@x.org", "The e-mail address holds a control character"},
        {"ann\xEF\xBF\xBD@x.org", "The e-mail address holds an unreadable character"},
        {"ann\xE4@x.org", "The e-mail address holds an unreadable character"},
        {"$(Email)", "A merge field is no e-mail address"},
        {"Ann <ann@x.org>", "Not an e-mail address"},
        {"ann@x.org, bob@y.org", "Not an e-mail address"},
        {"ann@x.org bob", "Not an e-mail address"},
        {"\"a@b\"@example.com", "Not an e-mail address"},
        {"ann@[192.0.2.1]", "Not an e-mail address"},
        {"ann", "Not an e-mail address"},
        {"@example.com", "The e-mail address has nothing before the \"@\""},
        {"a@@example.com", "The e-mail address holds more than one \"@\""},
        {"a@b@example.com", "The e-mail address holds more than one \"@\""},
        {std::string(300, 'a') + "@example.com",
         "The e-mail address is longer than 254 characters"},
        {std::string(65, 'a') + "@example.com",
         "The part before the \"@\" is longer than 64 characters"},
        {longest + "x", "The e-mail address is longer than 254 characters"},
        {".ann@example.com", "The part before the \"@\" is not valid"},
        {"ann.@example.com", "The part before the \"@\" is not valid"},
        {"a..nn@example.com", "The part before the \"@\" is not valid"},
        {"ann@", "The domain after the \"@\" is not valid"},
        {"ann@localhost", "The domain after the \"@\" is not valid"},
        {"ann@.example.com", "The domain after the \"@\" is not valid"},
        {"ann@example.com.", "The domain after the \"@\" is not valid"},
        {"ann@example..com", "The domain after the \"@\" is not valid"},
        {"ann@-example.com", "The domain after the \"@\" is not valid"},
        {"ann@example-.com", "The domain after the \"@\" is not valid"},
        {"ann@exa_mple.com", "The domain after the \"@\" is not valid"},
        {"ann@" + label63 + "d.com", "The domain after the \"@\" is not valid"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(PrintableLine(testCase.address, 80));
        EXPECT_EQ(CheckEmailAddress(testCase.address), testCase.refusal);
        EXPECT_EQ(IsValidEmailAddress(testCase.address), testCase.refusal.empty());
    }
}

TEST(AddressCheck, ARefusalNamesTheTextAsOnePrintableLine)
{
    EXPECT_EQ(DescribeInvalidEmailAddress("ann@example.com"), "");
    EXPECT_EQ(DescribeInvalidEmailAddress("a@@x.org\n"),
              "The e-mail address holds a line end: \"a@@x.org\\x0A\"");
    EXPECT_EQ(DescribeInvalidEmailAddress(std::string(100, 'x')),
              "Not an e-mail address: \"" + std::string(80, 'x') + "...\"");
}

TEST(PrintableText, ControlCharactersAndBrokenBytesBecomeEscapes)
{
    EXPECT_EQ(PrintableLine(std::string("a\nb\0c", 5), 80), "a\\x0Ab\\x00c");
    EXPECT_EQ(PrintableLine("Fehler: \xC3\xBC\x1B[31m rot\r\n", 80), "Fehler: \xC3\xBC\\x1B[31m rot\\x0D\\x0A");
    EXPECT_EQ(PrintableLine("bad \xE4 byte \xC2\x85", 80), "bad \\xE4 byte \\xC2\\x85");
    EXPECT_EQ(PrintableLine(std::string(100, 'x'), 80), std::string(80, 'x') + "...");
    EXPECT_EQ(PrintableLine("", 80), "");
}

} // namespace
