/*
 * Feeds a table of cells to CheckImportAddress and compares the text returned with the expected
 * refusal. A second test pins how PrintableCell shows control characters and cuts long cells. The
 * first test labels its cases with that same function, so control bytes stay readable in a
 * failure.
 */
#include "importexport/ImportAddressCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct AddressCase {
    std::string cell;
    std::string refusal; // empty: taken
};

const std::vector<AddressCase> kAddressCases = {
    {"ann@example.com", ""},
    {"Ann.Lee+news@mail.example.co.uk", ""},
    {"", "No e-mail address"},
    {"victim@x.org\nBcc: evil@y.org", "The e-mail address holds a line end"},
    {"victim@x.org\r", "The e-mail address holds a line end"},
    {std::string("ann\0@x.org", 10), "The e-mail address holds a control character"},
    {"ann\t@x.org", "The e-mail address holds a control character"},
    {"ann\x7F@x.org", "The e-mail address holds a control character"},
    {"ann\xEF\xBF\xBD@x.org", "The e-mail address holds an unreadable character"},
    {"Ann <ann@x.org>", "Not an e-mail address"},
    {"ann@x.org, bob@y.org", "Not an e-mail address"},
    {"ann@x.org bob", "Not an e-mail address"},
    {"ann", "Not an e-mail address"},
    {"ann@localhost", "Not an e-mail address"},
};

TEST(ImportAddressCheck, RefusesWhatIsNoBareAddress)
{
    for (const auto& testCase : kAddressCases) {
        SCOPED_TRACE(Import::PrintableCell(testCase.cell));
        EXPECT_EQ(Import::CheckImportAddress(testCase.cell), testCase.refusal);
    }
}

TEST(ImportAddressCheck, PrintableCellShowsControlCharactersAndCutsLongCells)
{
    // The explicit length 5 keeps the zero byte and the c after it; a bare literal would end at
    // the zero. Of 100 characters, 80 stay, followed by three dots.
    EXPECT_EQ(Import::PrintableCell(std::string("a\nb\0c", 5)), "a\\x0Ab\\x00c");
    EXPECT_EQ(Import::PrintableCell(std::string(100, 'x')), std::string(80, 'x') + "...");
}

} // namespace
