// The one address check every intake uses: what an address is (RFC 5321's lengths, one "@",
// a domain of valid labels, only what can be sent without SMTPUTF8) and the words each refusal is
// given; and the ASCII form in which an address is sent.
#include "utility/address/AddressCheck.h"
#include "utility/address/AddressIdentity.h"
#include "utility/address/AsciiDomain.h"
#include "utility/text/PrintableText.h"
#include "utility/text/VariablePlaceholder.h"

#include <gtest/gtest.h>
#include <idn2.h>

#include <string>

namespace {

// The refusal of a domain that IDNA 2008 refuses, in libidn2's words.
std::string IdnaRefusal(int code)
{
    return std::string("The domain after the \"@\" is not valid: ") + idn2_strerror(code);
}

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
        {"ann@müller.example", ""},
        {"ann@Bücher.EXAMPLE", ""},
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
        {std::string(300, 'a').append("@example.com"),
         "The e-mail address is longer than 254 characters"},
        {std::string(65, 'a').append("@example.com"),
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
        {"ann@xn--zz.example", IdnaRefusal(IDN2_PUNYCODE_BAD_INPUT)},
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

// Characters no reader sees, that turn the text around or that pass for an "@" are refused by
// name; so is a character outside ASCII before the "@", which no server takes without SMTPUTF8.
// A domain in another script is taken when IDNA 2008 takes it, and its lengths count in ASCII.
TEST(AddressCheck, RefusesWhatCannotBeSentOrSeenAndTakesInternationalDomains)
{
    // 15 characters of several scripts: 41 bytes of UTF-8, 52 in ASCII form. Four such labels
    // make an address of 236 bytes as written and 280 as sent.
    const std::string label = "咦û댌吷一僤五è哰僤信呜꾯b伨";
    std::string longAsSent(64, 'a');
    longAsSent += "@" + label + "." + label + "." + label + "." + label + ".com";
    const struct {
        std::string address;
        std::string refusal; // empty: taken
    } cases[] = {
        {"user@bücher.example", ""},
        {"user@BÜCHER.example", ""},
        {"user@u\xCC\x88" "ber.example", ""}, // "ü" written as "u" and a combining diaeresis
        {"user@xn--bcher-kva.example", ""},
        {"user@" + label + ".example", ""},
        {"jörg@example.org", "The part before the \"@\" holds \"ö\" (U+00F6), which cannot be "
                             "sent: only ASCII characters may stand before the \"@\""},
        {"ann\xC2\x85@x.org", "The e-mail address holds a control character (U+0085)"},
        {"ann@x\xC2\x9B.org", "The e-mail address holds a control character (U+009B)"},
        {"ann@x.org\xE2\x80\xA8", "The e-mail address holds a space or line separator (U+2028)"},
        {"ann\xC2\xA0@x.org", "The e-mail address holds a space or line separator (U+00A0)"},
        {"ann@\xE3\x80\x80x.org", "The e-mail address holds a space or line separator (U+3000)"},
        {"\xE2\x80\xAEgro.x@nna",
         "The e-mail address holds a character that changes the direction of text (U+202E)"},
        {"ann@x\xE2\x80\x8F.org",
         "The e-mail address holds a character that changes the direction of text (U+200F)"},
        {"ann@exa\xE2\x80\x8Bmple.com",
         "The e-mail address holds an invisible formatting character (U+200B)"},
        {"\xEF\xBB\xBF" "ann@x.org",
         "The e-mail address holds an invisible formatting character (U+FEFF)"},
        {"ann@bü\xC2\xAD" "cher.example",
         "The e-mail address holds an invisible formatting character (U+00AD)"},
        {"ann\xEF\xBC\xA0x.org",
         "The e-mail address holds \"\xEF\xBC\xA0\" (U+FF20), which looks like \"@\" but is not"},
        {"ann\xEF\xB9\xABx.org",
         "The e-mail address holds \"\xEF\xB9\xAB\" (U+FE6B), which looks like \"@\" but is not"},
        {"ann@\xEF\xBD\x85xample.com", IdnaRefusal(IDN2_DISALLOWED)}, // fullwidth "e"
        // Characters whose lower case is ASCII: refused, not turned into another domain.
        {"kim@\xE2\x84\xAA" "elvin.example",
         "The domain after the \"@\" is not valid: it holds \"\xE2\x84\xAA\" (U+212A), which "
         "looks like \"k\" but is not"},
        {"ian@\xC4\xB0stanbul.example",
         "The domain after the \"@\" is not valid: it holds \"\xC4\xB0\" (U+0130), which looks "
         "like \"i\" but is not"},
        {"ian@I\xCC\x87stanbul.example", // the same "İ" decomposed: NFC comes first
         "The domain after the \"@\" is not valid: it holds \"\xC4\xB0\" (U+0130), which looks "
         "like \"i\" but is not"},
        {"ann@bu\xEF\xB8\x80" "cher.example", IdnaRefusal(IDN2_DISALLOWED)}, // variation selector
        {"ann@a\xD7\x90.example", IdnaRefusal(IDN2_BIDI)}, // Latin and Hebrew in one label
        {"ann@" + std::string(60, 'a') + "ü.example", IdnaRefusal(IDN2_PUNYCODE_BIG_OUTPUT)},
        {longAsSent,
         "The e-mail address is longer than 254 characters once its domain is written in ASCII"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(PrintableLine(testCase.address, 80));
        EXPECT_EQ(CheckEmailAddress(testCase.address), testCase.refusal);
    }
    EXPECT_EQ(DescribeInvalidEmailAddress("\xE2\x80\xAEgro.x@nna"),
              "The e-mail address holds a character that changes the direction of text (U+202E): "
              "\"\\xE2\\x80\\xAEgro.x@nna\"");
}

// The envelope's form: an ASCII address goes as it stands, whatever it is; a domain in another
// script goes in ASCII; what has no ASCII form is refused with the check's words.
TEST(AsciiDomain, AnAddressIsSentWithItsDomainInAsciiForm)
{
    const struct {
        std::string address;
        std::string sent; // empty: refused
        std::string refusal;
    } cases[] = {
        {"ann@example.com", "ann@example.com", ""},
        {"Ann@Example.COM", "Ann@Example.COM", ""},
        {"postmaster", "postmaster", ""},
        {"user@bücher.example", "user@xn--bcher-kva.example", ""},
        {"User@Bücher.EXAMPLE", "User@xn--bcher-kva.example", ""},
        {"\"a@b\"@münchen.de", "\"a@b\"@xn--mnchen-3ya.de", ""},
        {"jörg@example.org", "",
         "The part before the \"@\" holds \"ö\" (U+00F6), which cannot be sent: only ASCII "
         "characters may stand before the \"@\""},
        {"ann\xC2\xA0@x.org", "",
         "The part before the \"@\" holds U+00A0, which cannot be sent: only ASCII characters may "
         "stand before the \"@\""},
        {"ann@x\xE4.org", "", "The e-mail address holds an unreadable character"},
        {"ann@\xEF\xBD\x85xample.com", "",
         IdnaRefusal(IDN2_DISALLOWED)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(PrintableLine(testCase.address, 80));
        std::string refusal;
        const std::optional<std::string> sent = ToAsciiAddress(testCase.address, &refusal);
        EXPECT_EQ(sent.value_or(""), testCase.sent);
        EXPECT_EQ(refusal, testCase.refusal);
    }
    EXPECT_EQ(ToAsciiDomain("xn--bcher-kva.example").value_or(""), "xn--bcher-kva.example");
    EXPECT_FALSE(ToAsciiDomain("xn--zz.example"));
}

// The identity under which stored addresses are compared: one for every spelling of a mailbox's
// domain; the text as written, ASCII letters lowered, for what has no ASCII form.
TEST(AddressIdentity, EverySpellingOfADomainIsOneMailbox)
{
    const struct {
        std::string address;
        std::string identity;
    } cases[] = {
        {"Ann@Example.COM", "ann@example.com"},
        {"anna@bücher.example", "anna@xn--bcher-kva.example"},
        {"Anna@BÜCHER.Example", "anna@xn--bcher-kva.example"},
        {"anna@bu\xCC\x88" "cher.example", "anna@xn--bcher-kva.example"}, // NFD
        {"ANNA@XN--BCHER-KVA.EXAMPLE", "anna@xn--bcher-kva.example"},
        {"Jörg@Bücher.example", "jörg@xn--bcher-kva.example"}, // kept, though not sendable
        {"Kim@\xE2\x84\xAA" "elvin.Example", "kim@\xE2\x84\xAA" "elvin.example"},
        {"a@xn--ZZ.example", "a@xn--zz.example"},
        {"No-At-Sign", "no-at-sign"},
        {"a@B\xC3", "a@b\xC3"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(PrintableLine(testCase.address, 80));
        EXPECT_EQ(AddressIdentity(testCase.address), testCase.identity);
    }
}

TEST(PrintableText, ControlCharactersAndBrokenBytesBecomeEscapes)
{
    EXPECT_EQ(PrintableLine(std::string("a\nb\0c", 5), 80), "a\\x0Ab\\x00c");
    EXPECT_EQ(PrintableLine("Fehler: \xC3\xBC\x1B[31m rot\r\n", 80), "Fehler: \xC3\xBC\\x1B[31m rot\\x0D\\x0A");
    EXPECT_EQ(PrintableLine("bad \xE4 byte \xC2\x85", 80), "bad \\xE4 byte \\xC2\\x85");
    EXPECT_EQ(PrintableLine("left\xE2\x80\xAEright\xC2\xA0\xC3\xBC", 80),
              "left\\xE2\\x80\\xAEright\\xC2\\xA0\xC3\xBC");
    EXPECT_EQ(PrintableLine(std::string(100, 'x'), 80), std::string(80, 'x').append("..."));
    EXPECT_EQ(PrintableLine("", 80), "");
}

} // namespace
