// The classifier over a corpus of bounces, auto-replies and ordinary mail written in the styles
// of the common mail servers and mailbox providers (tests/fixtures/bounces, expected results in
// expected.tsv). Every message must come out as the table says; the share is printed as well.
#include "applydaemon/ClassifyBounce.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ApplyDaemon;

// One row of the table; bounceClass is compared as a plain int, and the other two values as exact
// strings.
struct Expected {
    std::string file;
    int bounceClass;
    std::string status;
    std::string recipients;
};

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        fields.push_back(field);
    // getline yields no last field when the line ends in a tab: "a.eml", "1", "-" and a closing
    // tab give three fields. The empty one added here makes four, so a row without recipients
    // passes the count check in ReadTable.
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

std::vector<Expected> ReadTable()
{
    std::ifstream table(testsupport::FixturePath("bounces/expected.tsv"));
    std::vector<Expected> rows;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields = SplitTabs(line);
        // A malformed row fails the test but does not end it, so the remaining rows are still read
        // and checked.
        if (fields.size() != 4) {
            ADD_FAILURE() << "bad table line: " << line;
            continue;
        }
        // A lone "-" in the status column means no status and becomes the empty string the
        // classifier's result is compared with.
        rows.push_back(
            {fields[0], std::stoi(fields[1]), fields[2] == "-" ? "" : fields[2], fields[3]});
    }
    return rows;
}

TEST(BounceCorpus, EveryMessageIsClassifiedAsTheTableSays)
{
    std::vector<Expected> rows = ReadTable();
    // A table that cannot be opened gives no rows, and the loop below would then pass without
    // checking anything. This floor stops that.
    ASSERT_GE(rows.size(), 40u);
    std::size_t right = 0;
    for (const Expected& row : rows) {
        std::string text =
            testsupport::ReadFileBytes(testsupport::FixturePath("bounces/" + row.file));
        BounceClassification result = ClassifyBounceMessage(text);
        bool classRight = result.bounceClass == row.bounceClass;
        bool statusRight = result.status == row.status;
        bool recipientsRight = result.RecipientList() == row.recipients;
        EXPECT_TRUE(classRight && statusRight && recipientsRight)
            << row.file << ": class " << result.bounceClass << " (code " << result.code
            << "), status \"" << result.status << "\", recipients \"" << result.RecipientList()
            << "\"; expected class " << row.bounceClass << ", status \"" << row.status
            << "\", recipients \"" << row.recipients << "\"";
        // The bool adds 0 or 1, so a message counts only when class, status and recipients are all
        // right.
        right += classRight && statusRight && recipientsRight;
    }
    std::printf("classified right: %zu of %zu (%.1f%%)\n", right, rows.size(),
                100.0 * static_cast<double>(right) / static_cast<double>(rows.size()));
}

TEST(BounceCorpus, TheTableCoversEveryFixture)
{
    std::vector<Expected> rows = ReadTable();
    std::size_t messages = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(testsupport::FixturePath("bounces")))
        messages += entry.path().extension() == ".eml";
    EXPECT_EQ(messages, rows.size());
}

} // namespace
