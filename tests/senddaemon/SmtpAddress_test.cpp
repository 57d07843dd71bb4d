/*
 * Checks with literal texts how one SMTP address is taken from a header value and how a recipient
 * list is cut into entries.
 */
#include "senddaemon/SmtpAddress.h"

#include <gtest/gtest.h>

namespace {

// Brackets inside quotes are skipped, and an unclosed one runs to the end of the text. "ab" gives
// no address, though a long run of "a" without "@" does, cut from 1500 characters to 1000.
TEST(SmtpAddress, AddressesAreTakenFromAngleBracketsOrTheFirstWord)
{
    struct Case {
        std::string text;
        std::optional<std::string> address;
    } cases[] = {
        {"ann@example.test", "ann@example.test"},
        {"Ann Lee <ann@example.test>", "ann@example.test"},
        {"\"Lee <the first>\" <ann@example.test>", "ann@example.test"},
        {"  ann@example.test (Ann)", "ann@example.test"},
        {"<ann@example.test", "ann@example.test"},
        {"ab", std::nullopt},
        {"", std::nullopt},
        // A line end would end the command early and let the rest pass for a command of its own.
        {"<ann@example.test>\r\nRCPT TO:<eve@example.test>", "ann@example.test"},
        {"<ann@example.test\r\nRCPT TO:<eve@example.test>>", std::nullopt},
        {"ann@example.test\r\nDATA", std::nullopt},
        {std::string(1500, 'a'), std::string(1000, 'a')},
    };
    for (const Case& test : cases)
        EXPECT_EQ(SendDaemon::SmtpAddressFromText(test.text), test.address) << test.text;
}

TEST(SmtpAddress, RecipientsAreCutAtCommasTabsAndLineEnds)
{
    // Separators in a row leave no empty entries, but the space after a comma stays with its
    // entry.
    EXPECT_EQ(SendDaemon::SplitSmtpRecipients("ann@example.test, Bo <bo@example.test>\r\n\tcy@example.test,,"),
              (std::vector<std::string>{"ann@example.test", " Bo <bo@example.test>", "cy@example.test"}));
    EXPECT_TRUE(SendDaemon::SplitSmtpRecipients(",\r\n").empty());
}

} // namespace
