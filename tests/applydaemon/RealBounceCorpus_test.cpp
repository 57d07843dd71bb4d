// The classifier over the corpus of real bounces kept beside the project (shared/corpora/bounces:
// mail/ and expected.tsv). A message agrees the way the corpus's score.py counts it: the class
// ("hard", "soft", "none") is the same, and the failed recipients are the expected set (the
// classifier's made lower case, the table's as written) or, where the table gives only their
// number ("?"), as many. At least 97% must agree. Rows of the table we hold to be wrong are kept
// below with our answer and the reason.
#include "applydaemon/BounceClass.h"
#include "applydaemon/ClassifyBounce.h"

#include "support/TestSupport.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TokenizeString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ApplyDaemon;

struct KnownDifference {
    const char* file;
    const char* bounceClass;
    const char* recipients; // comma-separated, "-" for none
    const char* reason;
};

const KnownDifference kKnownDifferences[] = {
    {"lhost-gmail-08.eml", "soft", "kijitora@example.com",
     "a warning: \"THIS IS A WARNING MESSAGE ONLY\", the message will be retried for two days"},
    {"lhost-opensmtpd-04.eml", "soft", "kijitora@neko.example.jp",
     "a warning: \"this is only a temporary failure report\", the message stays queued"},
    {"lhost-opensmtpd-06.eml", "soft", "nekochan@libsisimai.org",
     "a warning: \"only a temporary failure report\"; Action: delayed, Status: 4.4.7"},
    {"lhost-opensmtpd-12.eml", "soft", "neko@nyaan.jp",
     "a warning: \"only a temporary failure report\"; Action: delayed, Status 4.x.x"},
    {"lhost-opensmtpd-15.eml", "soft", "neko@nyaan.jp",
     "a warning: \"only a temporary failure report\"; Action: delayed, Status: 4.4.7"},
    {"lhost-opensmtpd-16.eml", "soft", "systemfull@libsisimai.net",
     "a warning: \"only a temporary failure report\"; Action: delayed, Status: 4.4.7"},
    {"lhost-exim-06.eml", "hard", "kijitora@example.com",
     "no status code and \"This is a permanent error\": the same words the table calls hard in "
     "lhost-mailru-10.eml and lhost-gmx-04.eml"},
    {"lhost-exim-08.eml", "hard", "kijitora@example.org",
     "no status code; the message is returned and no later retry is promised"},
    {"lhost-sendmail-56.eml", "hard", "neko-nyaan@icloud.example.com",
     "the report's status is 5.5.0 (reply 554)"},
    {"lhost-domino-03.eml", "hard", "kijitora@neko.example.org",
     "Final-Recipient and the returned message's To both name the .org address"},
    {"lhost-office365-04.eml", "hard", "otsu-sakaba-hunter-neko-nyaaaaaaan@ezweb.ne.jp",
     "Final-Recipient and the returned message's To; the table's address is a mailto link"},
    {"lhost-sendmail-14.eml", "none", "-", "a person's \"Fwd:\" of a bounce is a person's mail"},
    {"lhost-qmail-08.eml", "hard", "-",
     "the only address named is the report's own addressee, which is never a failed recipient"},
    {"lhost-sendmail-39.eml", "soft", "-",
     "the only address named is the report's own addressee, which is never a failed recipient"},
    {"lhost-sendmail-54.eml", "soft", "-",
     "the only address named is the report's own addressee, which is never a failed recipient"},
    {"lhost-postfix-09.eml", "soft", "-",
     "the only address named is the report's own addressee, which is never a failed recipient"},
};

constexpr double kRequiredAgreement = 0.97;

using AddressSet = std::set<std::string>;

// score.py's reading of a recipient column: comma-separated, "-" and blanks left out.
AddressSet AddressesOfColumn(const std::string& column, bool lowerCase)
{
    AddressSet addresses;
    for (std::string address : Utility::TokenizeString(column, ",")) {
        address.erase(0, address.find_first_not_of(" \t"));
        address.erase(address.find_last_not_of(" \t") + 1);
        if (!address.empty() && address != "-")
            addresses.insert(lowerCase ? ToLowerAscii(address) : address);
    }
    return addresses;
}

struct Expectation {
    std::string file;
    std::string bounceClass;
    std::size_t count = 0;
    bool countOnly = false; // "?": only the number of recipients is known
    AddressSet recipients;
};

std::vector<Expectation> ReadExpectations(const std::filesystem::path& table)
{
    std::ifstream stream(table);
    std::vector<Expectation> rows;
    std::string line;
    while (std::getline(stream, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields = Utility::TokenizeString(line, "\t");
        if (fields.size() < 4) {
            ADD_FAILURE() << "bad table line: " << line;
            continue;
        }
        bool countOnly = fields[3] == "?";
        rows.push_back({fields[0], fields[1], std::stoul(fields[2]), countOnly,
                        countOnly ? AddressSet() : AddressesOfColumn(fields[3], false)});
    }
    return rows;
}

struct Answer {
    std::string bounceClass;
    AddressSet recipients; // lower case, as score.py reads the classifier's output
};

bool Agrees(const Expectation& expected, const Answer& answer)
{
    if (answer.bounceClass != expected.bounceClass)
        return false;
    return expected.countOnly ? answer.recipients.size() == expected.count
                              : answer.recipients == expected.recipients;
}

const KnownDifference* FindKnownDifference(const std::string& file)
{
    auto found = std::find_if(std::begin(kKnownDifferences), std::end(kKnownDifferences),
                              [&](const KnownDifference& row) { return file == row.file; });
    return found == std::end(kKnownDifferences) ? nullptr : found;
}

std::string Describe(const std::string& bounceClass, const AddressSet& recipients)
{
    std::string text = bounceClass + " ";
    if (recipients.empty())
        return text + "-";
    for (const std::string& address : recipients)
        text += address + (address == *recipients.rbegin() ? "" : ",");
    return text;
}

Answer Classify(const std::filesystem::path& file)
{
    if (!std::filesystem::exists(file))
        return {"missing", {}};
    BounceClassification result = ClassifyBounceMessage(testsupport::ReadFileBytes(file));
    return {std::string(BounceSeverityName(result.bounceClass)),
            AddressesOfColumn(result.RecipientList(), true)};
}

class RealBounceCorpus : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(corpus_ / "expected.tsv"))
            GTEST_SKIP() << "no bounce corpus at " << corpus_ << " (shared/ beside the project)";
        rows_ = ReadExpectations(corpus_ / "expected.tsv");
    }

    const std::filesystem::path corpus_ = PURSUIVO_BOUNCE_CORPUS;
    std::vector<Expectation> rows_;
};

TEST_F(RealBounceCorpus, AgreesWithTheExpectedClassAndRecipients)
{
    ASSERT_GE(rows_.size(), 500u);
    std::size_t agreeing = 0;
    for (const Expectation& row : rows_) {
        Answer answer = Classify(corpus_ / "mail" / row.file);
        Expectation corrected = row;
        if (const KnownDifference* known = FindKnownDifference(row.file)) {
            corrected.bounceClass = known->bounceClass;
            corrected.countOnly = false;
            corrected.recipients = AddressesOfColumn(known->recipients, false);
        }
        if (Agrees(corrected, answer)) {
            ++agreeing;
            continue;
        }
        std::string want = row.countOnly ? row.bounceClass + " " + std::string(row.count, '?')
                                         : Describe(corrected.bounceClass, corrected.recipients);
        std::printf("%s: want %s; got %s\n", row.file.c_str(), want.c_str(),
                    Describe(answer.bounceClass, answer.recipients).c_str());
    }
    double agreement = static_cast<double>(agreeing) / static_cast<double>(rows_.size());
    std::printf("%zu of %zu messages agree (%.1f%%), %zu known differences\n", agreeing,
                rows_.size(), 100.0 * agreement, std::size(kKnownDifferences));
    EXPECT_GE(agreement, kRequiredAgreement);
}

TEST_F(RealBounceCorpus, KnownDifferencesAreFewAndStillDiffer)
{
    EXPECT_LE(std::size(kKnownDifferences), rows_.size() * 3 / 100);
    for (const KnownDifference& known : kKnownDifferences) {
        auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Expectation& expected) {
            return expected.file == known.file;
        });
        ASSERT_NE(row, rows_.end()) << known.file << " is not in the table";
        Answer ours{known.bounceClass, AddressesOfColumn(known.recipients, true)};
        EXPECT_FALSE(Agrees(*row, ours)) << known.file << ": the table agrees now; drop the row";
    }
}

} // namespace
