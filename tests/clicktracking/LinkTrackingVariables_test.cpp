/*
 * Checks how the links saved in the tracking file become "LINK: name" variables, both by a direct
 * call and through the function the engine calls. A test writes the file with SaveLinks, runs a
 * route and reads the variables back with GetVariable. The file, the address setting and the
 * variables outlive a single call, so the fixture prepares them before each test, and tests clear
 * the variables where an older value could hide a missing one. The last test composes on one
 * thread while another saves.
 */
#include "clicktracking/LinkTrackingVariables.h"
#include "clicktracking/TrackingAddress.h"

#include "datalayer/MergeVariables.h"
#include "engine/LinkTrackingVariables.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace LinkTracker;
namespace fs = std::filesystem;

namespace {

// An empty remoteId makes a link that the service has not registered, whose variable then holds
// its plain URL.
CLink Link(std::string id, std::string url, std::string remoteId)
{
    CLink link(std::move(id), std::move(url), 0, 0);
    link.SetRemoteId(std::move(remoteId));
    return link;
}

void SaveLinks(const std::vector<CLink>& links)
{
    CLinkCollection collection;
    for (const CLink& link : links)
        collection.AddLink(link);
    collection.Save(GetLinkTrackerFilePath());
}

class LinkTrackingVariables : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallLinkTracking();
        SetSettingString("https://t.example/track.php", kServiceAddressSetting);
        ClearVariables();
    }
    void TearDown() override
    {
        // A file left behind would give the next test links it did not save, so the file goes
        // along with the loader and the address.
        SetTrackingLinkLoader({});
        fs::remove(GetLinkTrackerFilePath());
        SetSettingString("", kServiceAddressSetting);
    }
};

// The engine's route (through the hook, cached) and the direct one give the same variables.
const std::pair<const char*, void (*)()> kRoutes[] = {
    {"engine hook", &::SetLinkTrackingVariables},
    {"direct", &LinkTracker::SetLinkTrackingVariables},
};

} // namespace

TEST_F(LinkTrackingVariables, HoldEachLinksTrackingUrl)
{
    SaveLinks({Link("shop", "https://shop.example/", "ab12"),
               Link("news", "https://news.example/", ""), Link("shop", "https://x/", "cd34")});
    for (const auto& [route, setVariables] : kRoutes) {
        ClearVariables();
        // Each route has its own capture, so the single warning expected below is counted for that
        // route alone.
        testsupport::LogCapture log;
        setVariables();
        EXPECT_EQ(GetVariable("LINK: shop"), "https://t.example/track.php?i=cd34")
            << route << ": the later of two links with one name wins";
        EXPECT_EQ(GetVariable("LINK: news"), "https://news.example/")
            << route << ": not registered yet, so the reader still reaches the page";
        EXPECT_EQ(log.Containing("\"news\" has no id").size(), 1u) << route;
        EXPECT_EQ(GetVariables().find("LINK: news")->second.html, 0) << route;
    }
}

TEST_F(LinkTrackingVariables, AMissingOrBrokenFileSetsNone)
{
    for (const auto& [route, setVariables] : kRoutes) {
        // The first route leaves the broken file behind, so it has to go before the second can
        // meet a missing one.
        fs::remove(GetLinkTrackerFilePath());
        ClearVariables();
        setVariables();
        EXPECT_TRUE(GetVariables().empty()) << route;

        // The text stops inside a tag, so parsing fails; the failure is logged and does not reach
        // the caller as an exception.
        testsupport::WriteFileBytes(GetLinkTrackerFilePath(), "<ObjectStreamRoot><Link");
        testsupport::LogCapture log;
        setVariables();
        EXPECT_TRUE(GetVariables().empty()) << route;
        EXPECT_FALSE(log.Containing("Error loading click tracking data").empty()) << route;
    }
}

// The parsed file is kept while it is unchanged (the warning comes once, at parsing) and is
// read again as soon as it is replaced or the service moves.
TEST_F(LinkTrackingVariables, TheEngineSeesEveryNewVersionOfTheFile)
{
    SaveLinks({Link("a", "https://a/", "")});
    testsupport::LogCapture log;
    ::SetLinkTrackingVariables();
    ::SetLinkTrackingVariables();
    EXPECT_EQ(log.Containing("\"a\" has no id").size(), 1u);

    SaveLinks({Link("a", "https://a/", "r1")});
    ::SetLinkTrackingVariables();
    EXPECT_EQ(GetVariable("LINK: a"), "https://t.example/track.php?i=r1");

    // Only the address changes here, not the file, so a URL kept from the earlier call would still
    // show t.example.
    SetSettingString("https://u.example/track.php", kServiceAddressSetting);
    ::SetLinkTrackingVariables();
    EXPECT_EQ(GetVariable("LINK: a"), "https://u.example/track.php?i=r1");
}

// Saves replace the file whole: an engine thread composing at the same time reads one version
// or the next, never a part of one.
TEST_F(LinkTrackingVariables, AnEngineThreadSeesWholeFilesOnlyWhileTheyAreSaved)
{
    // Both remote ids of a version carry its number, so two variables from different versions can
    // be told apart. Version 8 has "f8" and "l8", and its second URL ends in one x (8 % 7), which
    // also varies the file's length.
    auto version = [](int number) {
        std::string n = std::to_string(number);
        return std::vector<CLink>{Link("first", "https://1/", "f" + n),
                                  Link("last", "https://2/" + std::string(number % 7, 'x'),
                                       "l" + n)};
    };
    // Saved before the thread starts, as a missing file would leave both variables empty and count
    // as a torn read.
    SaveLinks(version(0));
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::string torn;
    std::thread engine([&] {
        while (!done) {
            ClearVariables();
            ::SetLinkTrackingVariables();
            std::string first = GetVariable("LINK: first");
            std::string last = GetVariable("LINK: last");
            ++reads;
            // Emptiness comes first: in an empty string find gives npos, npos + 4 wraps round to
            // 3, and substr(3) would throw. Otherwise the 4 skips "?i=" and the letter, so
            // "?i=f12" and "?i=l12" both leave "12".
            if (first.empty() || last.empty() || first.substr(first.find("?i=") + 4) !=
                                                     last.substr(last.find("?i=") + 4)) {
                torn = first + " / " + last;
                return;
            }
        }
    });
    for (int number = 1; number <= 1000 && torn.empty(); ++number)
        SaveLinks(version(number));
    done = true;
    engine.join();
    EXPECT_EQ(torn, "");
    // Without at least one read, an empty torn would prove nothing.
    EXPECT_GT(reads.load(), 0);
}
