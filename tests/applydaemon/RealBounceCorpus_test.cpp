// The classifier over the public corpora of real bounces kept beside the project
// (shared/corpora/bounces, bounces2 and bounces3: mail/ and expected.tsv each), and over the
// corpus of people's letters and ordinary mailboxes' notices beside them (letters). A message
// agrees the way the corpora's score.py counts it: the class ("hard", "soft", "none") is the same,
// and the failed recipients are the expected set (the classifier's made lower case, the table's as
// written) or, where the table gives only their number ("?"), as many. Every disagreement is
// printed. Rows of a table we hold to be wrong are kept below with our answer and the reason, at
// most 3% of a corpus; counting them, at least 97% must agree, and without them no fewer than the
// floor that was reached. Rows a corpus's README lists as answered differently by its sources are
// printed and left out of the share.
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
#include <span>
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

const KnownDifference kFirstCorpusDifferences[] = {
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
    {"lhost-sendmail-56.eml", "hard", "neko-nyaan@icloud.example.com",
     "the report's status is 5.5.0 (reply 554)"},
    {"lhost-domino-03.eml", "hard", "kijitora@neko.example.org",
     "Final-Recipient and the returned message's To both name the .org address"},
    {"lhost-office365-04.eml", "hard", "otsu-sakaba-hunter-neko-nyaaaaaaan@ezweb.ne.jp",
     "Final-Recipient and the returned message's To; the table's address is a mailto link"},
    {"lhost-sendmail-14.eml", "none", "-", "a person's \"Fwd:\" of a bounce is a person's mail"},
    {"lhost-fml-02.eml", "none", "-",
     "a list manager's reply (\"You are not a member of this mailing list\"); the table's "
     "address is the list's own"},
    {"lhost-fml-03.eml", "none", "-",
     "a list manager's loop alert to its own administrator: no delivery failed"},
    {"lhost-qmail-08.eml", "hard", "-",
     "the only address named is the report's own addressee, which is never a failed recipient"},
    {"lhost-einsundeins-03.eml", "hard", "xxxx@xxxx.com",
     "the address the text names is the report's own addressee; the returned message was sent "
     "to xxxx@xxxx.com"},
    {"rhost-franceptt-04.eml", "hard", "xxxx@xxxx.com",
     "the address the text names is the report's own addressee; the returned message was sent "
     "to xxxx@xxxx.com"},
    {"rfc3464-35.eml", "hard", "kijitora@nyaan.example.com,mikeneko@neko.example.or.jp",
     "sabatora@cat.example.net is only delayed (Action: delayed, 4.0.0): it has not failed"},
};
// Not listed, since the table answers alike notices both ways and any one rule misses some:
// lhost-exim-06.eml and lhost-exim-07.eml (Exim's "This is a permanent error" after "retry timeout
// exceeded", soft here but hard in lhost-gmx-04.eml and lhost-mailru-10.eml), lhost-x2-03.eml
// (given up when the retries ran out, no permanent word: hard here, soft for
// bounces2/misidentified-recipient.msg) and lhost-exim-58.eml ("ultimately generated from": the
// failed address here, the address it was generated from in lhost-exim-08.eml).

// Rows of the third corpus whose sources answer the same notice differently (its README, "Where
// the sources disagree"): full mailboxes without a code, soft or hard by the source, and notices
// one source calls soft where the report's status says 5.x.x. They are printed but no measure.
const char* const kThirdCorpusContested[] = {
    "be-tt_bounce_14.eml",    "cws-bounce_422_001.eml", "cws-bounce_422_002.eml",
    "cws-bounce_422_003.eml", "cws-bounce_422_004.eml", "be-unknown_code_bounce_01.eml",
    "tmail-box_full.eml",     "be-tt_1234211929.eml",   "be-tt_bounce_16.eml",
    "be-tt_1234285668.eml",   "be-tt_bounce_03.eml"};
// Not listed: cws-bounce_447_001.eml, soft by its file name, hard here as lhost-gmx-04.eml: Exim's
// "This is a permanent error" over "retry timeout exceeded" and no code, where the words decide.

struct Corpus {
    const char* folder;
    std::size_t messages; // rows of its table: a table cut short is no measure
    std::span<const char* const> contested;
    std::span<const KnownDifference> knownDifferences;
    // score.py's count, without the known differences, may not fall below what was reached.
    std::size_t agreeingAtLeast;
};

const Corpus kCorpora[] = {
    {"bounces", 555, {}, kFirstCorpusDifferences, 535},
    {"bounces2", 128, {}, {}, 128},
    {"bounces3", 93, kThirdCorpusContested, {}, 87},
    // A letter read as a bounce loses its writer's request and removes the member it names.
    {"letters", 15, {}, {}, 15},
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

std::string Describe(const std::string& bounceClass, const AddressSet& recipients)
{
    std::string text = bounceClass + " ";
    if (recipients.empty())
        return text + "-";
    for (const std::string& address : recipients)
        text += address + (address == *recipients.rbegin() ? "" : ",");
    return text;
}

std::string DescribeExpected(const Expectation& row)
{
    return row.countOnly ? row.bounceClass + " " + std::string(row.count, '?')
                         : Describe(row.bounceClass, row.recipients);
}

Answer Classify(const std::filesystem::path& file)
{
    if (!std::filesystem::exists(file))
        return {"missing", {}};
    BounceClassification result = ClassifyBounceMessage(testsupport::ReadFileBytes(file));
    return {std::string(BounceSeverityName(result.bounceClass)),
            AddressesOfColumn(result.RecipientList(), true)};
}

Expectation Corrected(const Expectation& row, const KnownDifference& known)
{
    Expectation corrected = row;
    corrected.bounceClass = known.bounceClass;
    corrected.countOnly = false;
    corrected.recipients = AddressesOfColumn(known.recipients, false);
    return corrected;
}

class RealBounceCorpus : public testing::TestWithParam<Corpus> {
protected:
    void SetUp() override
    {
        corpus_ = std::filesystem::path(PURSUIVO_BOUNCE_CORPORA) / GetParam().folder;
        if (!std::filesystem::exists(corpus_ / "expected.tsv"))
            GTEST_SKIP() << "no bounce corpus at " << corpus_ << " (shared/ beside the project)";
        rows_ = ReadExpectations(corpus_ / "expected.tsv");
    }

    bool IsContested(const std::string& file) const
    {
        const auto& contested = GetParam().contested;
        return std::find(contested.begin(), contested.end(), file) != contested.end();
    }

    const KnownDifference* FindKnownDifference(const std::string& file) const
    {
        for (const KnownDifference& known : GetParam().knownDifferences) {
            if (file == known.file)
                return &known;
        }
        return nullptr;
    }

    std::filesystem::path corpus_;
    std::vector<Expectation> rows_;
};

TEST_P(RealBounceCorpus, AgreesWithTheExpectedClassAndRecipients)
{
    ASSERT_EQ(rows_.size(), GetParam().messages);
    std::size_t agreeing = 0;
    std::size_t measured = 0;         // the rows that are not contested
    std::size_t measuredAgreeing = 0; // of those, agreeing or agreeing as a known difference
    for (const Expectation& row : rows_) {
        Answer answer = Classify(corpus_ / "mail" / row.file);
        bool contested = IsContested(row.file);
        measured += !contested;
        if (Agrees(row, answer)) {
            ++agreeing;
            measuredAgreeing += !contested;
            continue;
        }
        const KnownDifference* known = FindKnownDifference(row.file);
        bool asKnown = known != nullptr && Agrees(Corrected(row, *known), answer);
        measuredAgreeing += asKnown && !contested;
        std::printf("%s: want %s; got %s%s%s%s\n", row.file.c_str(), DescribeExpected(row).c_str(),
                    Describe(answer.bounceClass, answer.recipients).c_str(),
                    asKnown ? "; known difference: " : "", asKnown ? known->reason : "",
                    contested ? "; the sources disagree on it" : "");
    }
    auto share = [](std::size_t count, std::size_t of) {
        return static_cast<double>(count) / static_cast<double>(of);
    };
    std::printf("%s: %zu of %zu messages agree (%.1f%%) as score.py counts; %zu of the %zu rows "
                "measured (%.1f%%) with the %zu known differences, %zu contested rows left out\n",
                GetParam().folder, agreeing, rows_.size(), 100.0 * share(agreeing, rows_.size()),
                measuredAgreeing, measured, 100.0 * share(measuredAgreeing, measured),
                GetParam().knownDifferences.size(), rows_.size() - measured);
    EXPECT_GE(agreeing, GetParam().agreeingAtLeast);
    EXPECT_GE(share(measuredAgreeing, measured), kRequiredAgreement);
}

TEST_P(RealBounceCorpus, KnownDifferencesAreFewAndStillDiffer)
{
    EXPECT_LE(GetParam().knownDifferences.size(), rows_.size() * 3 / 100);
    for (const char* file : GetParam().contested) {
        EXPECT_TRUE(std::any_of(rows_.begin(), rows_.end(),
                                [&](const Expectation& row) { return row.file == file; }))
            << file << " is not in the table";
    }
    for (const KnownDifference& known : GetParam().knownDifferences) {
        auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Expectation& expected) {
            return expected.file == known.file;
        });
        ASSERT_NE(row, rows_.end()) << known.file << " is not in the table";
        Answer ours{known.bounceClass, AddressesOfColumn(known.recipients, true)};
        EXPECT_FALSE(Agrees(*row, ours)) << known.file << ": the table agrees now; drop the row";
    }
}

INSTANTIATE_TEST_SUITE_P(PublicCorpora, RealBounceCorpus, testing::ValuesIn(kCorpora),
                         [](const testing::TestParamInfo<Corpus>& info) {
                             return std::string(info.param.folder);
                         });

} // namespace
