/*
 * Checks how the click tracking links are saved to and loaded from their XML file, from the exact
 * bytes written to the handling of damaged files. CLinkCollection loads and saves the list and
 * throws on failure, while LoadSettingUnreadableAside wraps the load for a CLinkTracker and moves
 * a bad file out of the way instead. The object stream beneath them makes objects from element
 * names and reports failure by its return value. Most tests write a file, load it and compare the
 * links.
 */
#include "clicktracking/LinkCollection.h"
#include "clicktracking/LinkTracker.h"
#include "clicktracking/XmlObjectStream.h"

#include "support/TestSupport.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

using namespace LinkTracker;
namespace fs = std::filesystem;

namespace {

CLink Link(std::string id, std::string url, int impressions, int clicks, std::string remoteId = "")
{
    CLink link(std::move(id), std::move(url), impressions, clicks);
    link.SetRemoteId(std::move(remoteId));
    return link;
}

// Uses one fixed name in the data folder, so a later call replaces the file of an earlier one.
fs::path WriteFile(const std::string& bytes)
{
    fs::path file = testsupport::DataFolder() / "LinkTracker.dat";
    testsupport::WriteFileBytes(file, bytes);
    return file;
}

// Marks a nonzero error code in the result, so comparing with the plain text also proves that no
// code was set.
std::string LoadFailure(CLinkCollection& links, const fs::path& file)
{
    try {
        links.Load(file);
    } catch (const CZqkException& error) {
        return error.GetMessage() + (error.GetErrorCode() ? " with a code" : "");
    }
    return "loaded";
}

// Deliberately stops before the closing tags: tests append further elements or the end of the
// document, or use it as it is for a file cut short.
const char* const kOneLink = "<ObjectStreamRoot>\r\n<LinkTracker-LinkCollection>\r\n"
                             "<LinkTracker-Link id=\"a\" url=\"u\" impressions=\"1\" clicks=\"2\" "
                             "remote-id=\"r\"/>\r\n";

} // namespace

TEST(LinkTrackerFile, IsWrittenInItsExactTextAndReadsBack)
{
    CLinkCollection links;
    // The texts hold the five characters XML escapes, and the counts reach both ends of a 32-bit
    // int. The lowest is written as a subtraction because 2147483648 does not fit an int literal.
    links.AddLink(Link("Tom & Jerry's", "http://x.example/?a=1&b=<2>", -7, 2147483647, "r\"1"));
    links.AddLink(Link("", "", 0, -2147483647 - 1));
    fs::path file = testsupport::DataFolder() / "LinkTracker.dat";
    links.Save(file);

    EXPECT_EQ(testsupport::ReadFileBytes(file),
              "<ObjectStreamRoot>\r\n"
              "<LinkTracker-LinkCollection>\r\n"
              "<LinkTracker-Link id=\"Tom &amp; Jerry&apos;s\" "
              "url=\"http://x.example/?a=1&amp;b=&lt;2&gt;\" impressions=\"-7\" "
              "clicks=\"2147483647\" remote-id=\"r&quot;1\"/>\r\n"
              "<LinkTracker-Link id=\"\" url=\"\" impressions=\"0\" clicks=\"-2147483648\" "
              "remote-id=\"\"/>\r\n"
              "</LinkTracker-LinkCollection>\r\n"
              "</ObjectStreamRoot>\r\n");
    CLinkCollection read;
    read.Load(file);
    EXPECT_EQ(read, links);

    // An empty list still writes its collection element, in the short form; a load needs that
    // element and fails on a root without children.
    CLinkCollection none;
    none.Save(file);
    EXPECT_EQ(testsupport::ReadFileBytes(file),
              "<ObjectStreamRoot>\r\n<LinkTracker-LinkCollection/>\r\n</ObjectStreamRoot>\r\n");
    EXPECT_EQ(ObjectStream::CXmlObjectStream2().DocumentText(), "<ObjectStreamRoot/>\r\n");
}

// The links and their counts are private as the rest of the data folder: a new file is made
// 0600, and one that an older version left readable by others is closed at the next save.
TEST(LinkTrackerFile, IsReadableByItsOwnerOnly)
{
    const fs::path file = testsupport::DataFolder() / "LinkTracker.dat";
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "an older file of mode 0644" : "a new file");
        // Removing a file that does not exist is no error, so the first round truly starts without
        // one even if another test left its file here.
        fs::remove(file);
        if (existed) {
            testsupport::WriteFileBytes(file, kOneLink);
            // The mode is set explicitly because the one a new file gets depends on the process's
            // umask.
            fs::permissions(file, fs::perms(0644));
        }
        CLinkCollection links;
        links.AddLink(Link("a", "https://example.com/", 1, 2));
        links.Save(file);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));
    }
}

TEST(LinkTrackerFile, LineBreaksInAValueSurviveTheRoundTrip)
{
    CLinkCollection links;
    // An XML parser turns raw tabs and line breaks in an attribute into spaces, so they come back
    // only if they are written as character references.
    links.AddLink(Link("two\r\nlines\tand tab", "u", 0, 0));
    fs::path file = testsupport::DataFolder() / "LinkTracker.dat";
    links.Save(file);
    CLinkCollection read;
    read.Load(file);
    EXPECT_EQ(read, links);
}

// Written elsewhere: a declaration, a comment, indentation, LF line ends, another root name and
// windows-1252 text.
TEST(LinkTrackerFile, AWindowsFileReadsInTheLegacyCodePage)
{
    CLinkCollection links;
    links.Load(testsupport::FixturePath("clicktracking/LinkTracker-windows-1252.dat"));
    ASSERT_EQ(links.GetCount(), 1);
    EXPECT_EQ(links.GetLink(0), Link("caf\u00e9", "http://example.com/men\u00fc", 3, -2, "r1"));
}

// The file is read in pieces of 64 KB: a character cut between two pieces is still UTF-8, not
// text of the legacy code page.
TEST(LinkTrackerFile, ACharacterCutBetweenTheReadersPiecesStaysWhole)
{
    const std::string head = "<ObjectStreamRoot>\r\n<LinkTracker-LinkCollection>\r\n"
                             "<LinkTracker-Link id=\"";
    // The characters take 2, 3 and 4 bytes in UTF-8, and the inner loop tries every cut inside
    // them, six files in all.
    for (const std::string character : {"\u00e9", "\u20ac", "\U0001D11E"}) {
        for (std::size_t before = 1; before < character.size(); ++before) {
            // Head and padding together fill 65536 minus "before" bytes, so exactly that many
            // bytes of the character end the first piece. For the 3-byte one with before = 1, one
            // byte falls in the first piece and two in the next.
            const std::string id =
                std::string(64 * 1024 - before - head.size(), 'a') + character + "z";
            CLinkCollection links;
            links.Load(WriteFile(head + id +
                                 "\" url=\"u\" impressions=\"1\" clicks=\"2\"/>\r\n"
                                 "</LinkTracker-LinkCollection>\r\n</ObjectStreamRoot>\r\n"));
            ASSERT_EQ(links.GetCount(), 1);
            EXPECT_EQ(links.GetLink(0).GetId(), id) << character.size() << " bytes, " << before
                                                    << " of them in the first piece";
        }
    }
}

// Reading stops at the first element that is not a link, without an error: b, which comes after
// it, is dropped.
TEST(LinkTrackerFile, AStrayElementEndsTheList)
{
    CLinkCollection links;
    links.Load(WriteFile(std::string(kOneLink) +
                         "<Other/>\r\n<LinkTracker-Link id=\"b\" impressions=\"0\" clicks=\"0\"/>\r\n"
                         "</LinkTracker-LinkCollection>\r\n</ObjectStreamRoot>\r\n"));
    ASSERT_EQ(links.GetCount(), 1);
    EXPECT_EQ(links.GetLink(0), Link("a", "u", 1, 2, "r"));

    // The same collection is loaded again: the earlier link must go, since a load replaces the
    // list and does not add to it. The root's name does not matter.
    links.Load(WriteFile("<X><LinkTracker-LinkCollection/></X>"));
    EXPECT_EQ(links.GetCount(), 0);
}

// A load works in two stages. The whole document is parsed and its first child must be the
// collection; a failure up to there leaves the old links alone. Then the list is emptied and
// filled link by link, so a bad number keeps the links read before it.
TEST(LinkTrackerFile, DamageFailsTheLoadWithOneText)
{
    struct Case {
        const char* name;
        std::string bytes;
        int linksAfter; // -1: the collection is left as it was
    };
    // The first case reads link a and then fails on "x1", leaving 1. The same bad number in a
    // document cut short leaves the old links, because the broken document is noticed first. A
    // missing clicks attribute is treated as an empty number and fails, and 2147483648 is one more
    // than an int holds.
    const Case cases[] = {
        {"letters in impressions",
         std::string(kOneLink) + "<LinkTracker-Link impressions=\"x1\" clicks=\"0\"/>"
                                 "</LinkTracker-LinkCollection></ObjectStreamRoot>",
         1},
        {"empty clicks",
         "<R><LinkTracker-LinkCollection><LinkTracker-Link impressions=\"1\"/>"
         "</LinkTracker-LinkCollection></R>",
         0},
        {"over 32 bits",
         "<R><LinkTracker-LinkCollection><LinkTracker-Link impressions=\"2147483648\" "
         "clicks=\"0\"/></LinkTracker-LinkCollection></R>",
         0},
        {"a lone sign",
         "<R><LinkTracker-LinkCollection><LinkTracker-Link impressions=\"-\" clicks=\"0\"/>"
         "</LinkTracker-LinkCollection></R>",
         0},
        {"not well-formed", std::string(kOneLink), -1},
        {"a bad number in a document cut short",
         std::string(kOneLink) + "<LinkTracker-Link impressions=\"x1\" clicks=\"0\"/>", -1},
        {"no collection first", "<R><LinkTracker-Link/><LinkTracker-LinkCollection/></R>", -1},
        {"a root without children", "<ObjectStreamRoot/>", -1},
    };
    for (const Case& c : cases) {
        CLinkCollection links;
        // Two old links, so an untouched list (2) cannot be mistaken for one that read a single
        // link (1).
        links.AddLink(Link("kept", "k", 0, 0));
        links.AddLink(Link("kept too", "k", 0, 0));
        EXPECT_EQ(LoadFailure(links, WriteFile(c.bytes)), "Error loading click tracking data")
            << c.name;
        EXPECT_EQ(links.GetCount(), c.linksAfter < 0 ? 2 : c.linksAfter) << c.name;
    }
    // For the collection itself a missing file is a failure; LoadSettingUnreadableAside treats it
    // as an empty list.
    CLinkCollection links;
    EXPECT_EQ(LoadFailure(links, testsupport::DataFolder() / "missing.dat"),
              "Error loading click tracking data");
}

// Files that cannot be read are kept aside whole under a new name, the links start empty, and a
// save afterwards writes a new file beside them; a readable file or none is left where it is.
TEST(LinkTrackerFile, AnUnreadableFileIsKeptAsideAndNeverSavedOver)
{
    std::string oneBadByte = std::string(kOneLink) + "</LinkTracker-LinkCollection></ObjectStreamRoot>";
    // The offset 8 skips clicks=" and lands on the digit, so the file stays well-formed and only
    // the number is bad.
    oneBadByte[oneBadByte.find("clicks=\"2\"") + 8] = 'x';
    struct Case {
        const char* name;
        std::string bytes; // the file's content; "sparse" makes a file over the bound
        int linksLoaded; // -1: kept aside
    };
    // The length 10 is given for the third case because the text holds zero bytes, at which the
    // constructor would otherwise stop.
    const Case cases[] = {
        {"one bad byte", oneBadByte, -1},
        {"cut in the middle", std::string(kOneLink).substr(0, 60), -1},
        {"not XML at all", std::string("\x89PNG\r\n\x1a\n\0\0", 10), -1},
        {"over 64 MB", "sparse", -1},
        {"a whole file", std::string(kOneLink) + "</LinkTracker-LinkCollection></ObjectStreamRoot>",
         1},
    };
    const fs::path folder = testsupport::MakeScratchFolder("aside");
    const fs::path file = folder / "LinkTracker.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes == "sparse") {
            testsupport::WriteFileBytes(file, kOneLink);
            // Growing the file sets its size one byte over the bound without the test having to
            // build that much content.
            fs::resize_file(file, kLargestLinkFile + 1);
        } else {
            testsupport::WriteFileBytes(file, c.bytes);
        }
        const std::string before = testsupport::ReadFileBytes(file);
        CLinkTracker tracker;
        // The tracker starts with a link, so a count of 0 after a failed load proves that the list
        // was emptied and not merely left empty.
        tracker.SetLinks([] {
            CLinkCollection shownBefore;
            shownBefore.AddLink(Link("shown", "s", 0, 0));
            return shownBefore;
        }());
        // The result is the new path of the moved file, or an empty path when nothing was moved.
        const fs::path aside = LoadSettingUnreadableAside(tracker, file);
        if (c.linksLoaded >= 0) {
            EXPECT_TRUE(aside.empty());
            EXPECT_EQ(tracker.GetLinks().GetCount(), c.linksLoaded);
            EXPECT_EQ(testsupport::ReadFileBytes(file), before);
            continue;
        }
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(aside.parent_path(), folder);
        EXPECT_TRUE(aside.filename().string().starts_with("LinkTracker.dat.unreadable-"))
            << aside;
        EXPECT_EQ(tracker.GetLinks().GetCount(), 0);
        EXPECT_FALSE(fs::exists(file));
        CLinkTracker edited = tracker;
        edited.SetLinks([] {
            CLinkCollection added;
            added.AddLink(Link("new", "n", 0, 0));
            return added;
        }());
        // The old name is free again, so this save makes a new file, and the bytes set aside must
        // not change with it.
        edited.Save(file);
        EXPECT_EQ(testsupport::ReadFileBytes(aside), before) << "kept whole";
    }
    // Each damaged file got its own name; none replaced an older one.
    int kept = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        kept += entry.path().filename().string().starts_with("LinkTracker.dat.unreadable-");
    // Four of the five cases are damaged. They share one folder and one file name, so a reused
    // name would give a lower count.
    EXPECT_EQ(kept, 4);

    CLinkTracker none;
    EXPECT_TRUE(LoadSettingUnreadableAside(none, folder / "missing.dat").empty());
    EXPECT_EQ(none.GetLinks().GetCount(), 0);
}

// Unlike other damage, this failure adds the path and the limit to the text, so the user can tell
// which file is too large.
TEST(LinkTrackerFile, AFileOverTheBoundIsRefusedUnreadNamingItsSize)
{
    const fs::path file = WriteFile(kOneLink);
    fs::resize_file(file, kLargestLinkFile + 1);
    CLinkCollection links;
    EXPECT_EQ(LoadFailure(links, file),
              "Error loading click tracking data: \"" + file.string() + "\" is larger than 64 MB.");
    // Keeps the oversized file from staying behind in the data folder that other tests use.
    fs::remove(file);
}

TEST(LinkTrackerFile, SavingIntoAMissingFolderFails)
{
    CLinkCollection links;
    try {
        // Save does not create missing folders; it throws, and the text carries no path.
        links.Save(testsupport::DataFolder() / "no such folder" / "LinkTracker.dat");
        FAIL() << "saved";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error saving click tracking data");
    }
}

TEST(ObjectStream, ObjectsAreMadeFromTheirElementNames)
{
    ObjectStream::CXmlObjectStream2 stream;
    ASSERT_TRUE(stream.ParseDocument("<R><LinkTracker-Link id=\"n\" impressions=\"5\" clicks=\"6\"/>"
                                     "<Unknown/></R>"));
    std::unique_ptr<ObjectStream::IStreamableObject> object;
    // The element name picks the type to create, and a successful call moves on to the next
    // element, so the second call below meets Unknown.
    ASSERT_TRUE(stream.LoadObject(object));
    // The pointer is only borrowed from object, so it has to be used before the next LoadObject,
    // which may replace what object owns.
    auto* link = dynamic_cast<CLink*>(object.get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(*link, Link("n", "", 5, 6));
    EXPECT_FALSE(stream.LoadObject(object)) << "no type of that name";

    ObjectStream::CXmlObjectStream2 empty;
    CLink blank;
    // A stream that parsed nothing has no element to match the given link. The call returns false
    // and leaves its reason in the last error message instead of throwing.
    EXPECT_FALSE(empty.LoadPreCreatedObject(blank));
    EXPECT_EQ(GetLastErrorMessage(), "Encountered object type doesn't match requested type in "
                                     "CXmlObjectStream::LoadPreCreatedObject().");
}
