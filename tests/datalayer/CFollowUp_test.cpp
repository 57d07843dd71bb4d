/*
 * Drives the follow-up sequence of a mailing list through real files in the fixture's folder and
 * its template store. A follow-up is split in two: its record sits in a file such as 12.FLU, while
 * its message is a template whose address is built from that file's name and the record's key. The
 * tests append records with AddFollowUp, change them singly or as a whole vector loaded into
 * memory, and then compare the records with the templates. Much of this turns on the difference
 * between a record that is only marked deleted and one that a save leaves out.
 */
#include "datalayer/CFollowUp.h"

#include "ListStoreFixture.h"
#include "RecordLength.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace DataLayer;
using datalayertest::ListStoreFixture;

namespace {

class FollowUpTest : public ListStoreFixture {
protected:
    CFollowUps OpenFollowUps(const std::string& name = "12.FLU")
    {
        return CFollowUps(folder_ / name, false, &templates_, &signals_);
    }

    // Appends a follow-up with its message and returns its key.
    static std::string AddFollowUp(CFollowUps& followUps, const std::string& name, int delay)
    {
        // Append returns the index of the new record, which GetAt turns into a handle on it.
        CFollowUp record = followUps.GetAt(followUps.Append(true));
        CFollowUpInMem followUp;
        followUp.name = name;
        followUp.delay = delay;
        followUp.message.SetBody("message " + name, false);
        // SaveTo stores the key that followUp drew when it was constructed, so the key returned
        // below is the one the record now holds.
        followUp.SaveTo(record);
        return followUp.key;
    }

    // Walks every record in file order and puts "-" before a deleted one. An expected list without
    // a dash therefore also proves that no deleted record is left in the file.
    static std::vector<std::string> LiveNames(CFollowUps& followUps)
    {
        std::vector<std::string> names;
        for (int i = 0; i < followUps.GetCount(); ++i)
            names.push_back((followUps.GetAt(i).IsDeleted() ? "-" : "") +
                            followUps.GetAt(i).GetName());
        return names;
    }

    // Builds the template address from file name, key and extension: key K in 12.FLU gives
    // "12.FLU.K.fum".
    static std::string Uri(const std::string& key, const std::string& file = "12.FLU")
    {
        return file + "." + key + ".fum";
    }

    DataChangeSignals signals_;
};

TEST_F(FollowUpTest, RecordLengthIsTheFollowUpFileFormats)
{
    // A column added, removed or resized changes this sum, so the check guards the layout of the
    // file.
    EXPECT_EQ(datalayertest::RecordLengthOf<CFollowUps>("1.FLU",
                                                        static_cast<DataChangeSignals*>(nullptr)),
              315); // the name in characters of UTF-8
}

TEST_F(FollowUpTest, DelayTexts)
{
    // Delays are in minutes, and the text uses the largest unit that divides them exactly. 10080
    // is 7 * 1440 and gives "1 week", but 11520 is 8 * 1440, no whole number of weeks, and stays
    // "8 days". 90 is no whole hour and stays in minutes.
    const std::pair<int, const char*> cases[] = {
        {0, "no delay"},  {10080, "1 week"}, {20160, "2 weeks"}, {1440, "1 day"},
        {2880, "2 days"}, {60, "1 hour"},    {90, "90 minutes"}, {1, "1 minute"},
        {4320, "3 days"}, {11520, "8 days"}, {120, "2 hours"}};
    for (const auto& [minutes, text] : cases) {
        CFollowUpInMem followUp;
        followUp.delay = minutes;
        EXPECT_EQ(followUp.FormatDelay(), text) << minutes;
    }
}

TEST_F(FollowUpTest, NewFollowUpHasAFreshKeyAndItsMessageUnderIt)
{
    CFollowUps followUps = OpenFollowUps();
    std::string key = AddFollowUp(followUps, "Welcome", 1440);
    CFollowUp record = followUps.GetAt(0);
    EXPECT_EQ(key.size(), 38u);
    EXPECT_EQ(record.GetKey(), key);
    EXPECT_EQ(record.GetDelay(), 1440);
    EXPECT_EQ(record.GetTemplateUri(), Uri(key));
    EXPECT_EQ(TemplateBody(Uri(key)), "message Welcome");
    // Each construction draws its own key, before anything is saved.
    EXPECT_NE(CFollowUpInMem().key, CFollowUpInMem().key);
}

TEST_F(FollowUpTest, ReorderedSaveKeepsKeysAndMessages)
{
    CFollowUps followUps = OpenFollowUps();
    std::string a = AddFollowUp(followUps, "A", 60);
    std::string b = AddFollowUp(followUps, "B", 120);
    std::string c = AddFollowUp(followUps, "C", 180);
    // Marks the record only. B stays in the file at index 1, but loading skips it, so loaded[1]
    // below is C.
    followUps.GetAt(1).Delete();

    std::vector<CFollowUpInMem> loaded;
    LoadFollowUpsInMem(loaded, followUps);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].key, a);
    EXPECT_EQ(loaded[1].key, c);

    // Unedited messages are not written again: a change made meanwhile survives the save.
    PutTemplateBody(Uri(a), "edited elsewhere");
    std::vector<CFollowUpInMem> reordered = {loaded[1], loaded[0]};
    // The vector replaces the file's contents in its own order: three records become two, C first.
    // Keys travel with the entries, so each message is still found under its old address.
    SaveFollowUpsInMem(reordered, followUps);

    EXPECT_EQ(LiveNames(followUps), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(followUps.GetAt(0).GetKey(), c);
    EXPECT_EQ(followUps.GetAt(1).GetKey(), a);
    EXPECT_EQ(followUps.GetAt(1).GetDelay(), 60);
    EXPECT_EQ(TemplateBody(Uri(c)), "message C");
    EXPECT_EQ(TemplateBody(Uri(a)), "edited elsewhere");
    EXPECT_TRUE(TemplateExists(Uri(b))); // B was only marked deleted, not saved away
}

TEST_F(FollowUpTest, SaveDeletesTheMessagesOfRemovedFollowUpsOnly)
{
    CFollowUps followUps = OpenFollowUps();
    std::string a = AddFollowUp(followUps, "A", 60);
    std::string b = AddFollowUp(followUps, "B", 120);

    std::vector<CFollowUpInMem> loaded;
    LoadFollowUpsInMem(loaded, followUps);
    // B is still live in the file, so its absence from the vector counts as a removal and the save
    // deletes its message, unlike a record that was already marked deleted.
    loaded.erase(loaded.begin() + 1);
    CFollowUpInMem added;
    added.name = "New";
    added.message.SetBody("brand new", false);
    loaded.push_back(added);
    // Setting a body marks this message as edited, so the save writes it to its template again.
    loaded[0].message.SetBody("A edited", false);
    SaveFollowUpsInMem(loaded, followUps);

    EXPECT_EQ(LiveNames(followUps), (std::vector<std::string>{"A", "New"}));
    EXPECT_FALSE(TemplateExists(Uri(b)));
    EXPECT_EQ(TemplateBody(Uri(a)), "A edited");
    // The key dates from the construction of added and survives both the copy into the vector and
    // the save.
    EXPECT_EQ(followUps.GetAt(1).GetKey(), added.key);
    EXPECT_EQ(TemplateBody(Uri(added.key)), "brand new");
}

TEST_F(FollowUpTest, FindByTemplateFileSkipsDeletedFollowUps)
{
    CFollowUps followUps = OpenFollowUps();
    std::string a = AddFollowUp(followUps, "A", 60);
    std::string b = AddFollowUp(followUps, "B", 60);
    followUps.GetAt(0).Delete();
    EXPECT_EQ(followUps.FindByTemplateFile(Uri(a)), -1);
    // The result is an index into the file with deleted records counted, so B is at 1 although A
    // no longer matches.
    EXPECT_EQ(followUps.FindByTemplateFile(Uri(b)), 1);
    // The key alone is not enough: the file name in the address must be this collection's too.
    EXPECT_EQ(followUps.FindByTemplateFile(Uri(b, "13.FLU")), -1);
}

TEST_F(FollowUpTest, RenamingAnnouncesOnlyAChangedName)
{
    CFollowUps followUps = OpenFollowUps();
    AddFollowUp(followUps, "A", 60);
    std::vector<std::pair<std::string, std::string>> renames;
    // Connected after AddFollowUp, so the naming of the new record is not counted.
    signals_.FollowUpRenamed.connect([&renames](const std::string& uri, const std::string& name) {
        renames.emplace_back(uri, name);
    });
    CFollowUp record = followUps.GetAt(0);
    // Writing the name it already has raises no signal; only the next call does.
    record.SetName("A");
    record.SetName("B");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0], std::make_pair(record.GetTemplateUri(), std::string("B")));
}

TEST_F(FollowUpTest, CopyGivesNewKeysAndLeavesTheSourceAlone)
{
    CFollowUps source = OpenFollowUps("12.FLU");
    std::string a = AddFollowUp(source, "A", 60);
    AddFollowUp(source, "gone", 60);
    std::string c = AddFollowUp(source, "C", 2880);
    source.GetAt(1).Delete();

    // Both files share one template store, so only the file name in the address tells their
    // messages apart.
    CFollowUps target = OpenFollowUps("14.FLU");
    std::string old = AddFollowUp(target, "old", 5);
    // Replaces the target's contents: "old" goes together with its message, and "gone" is skipped
    // because it is marked deleted in the source.
    target.CopyFrom(source);

    EXPECT_EQ(LiveNames(target), (std::vector<std::string>{"A", "C"}));
    CFollowUp copy = target.GetAt(1);
    // Had the copy kept the key, nothing but the file name would separate the two follow-ups.
    EXPECT_NE(copy.GetKey(), c);
    EXPECT_EQ(copy.GetDelay(), 2880);
    EXPECT_EQ(TemplateBody(copy.GetTemplateUri()), "message C");
    EXPECT_EQ(TemplateBody(Uri(c)), "message C");
    EXPECT_EQ(TemplateBody(Uri(a)), "message A");
    EXPECT_FALSE(TemplateExists(Uri(old, "14.FLU")));
}

TEST_F(FollowUpTest, DeleteAllRemovesMessagesAndTheFile)
{
    int calls = 0;
    std::vector<std::string> keys;
    {
        CFollowUps followUps = OpenFollowUps();
        // A braced list is evaluated from left to right, so keys[0] is A's key and keys[1] is B's.
        keys = {AddFollowUp(followUps, "A", 1), AddFollowUp(followUps, "B", 2)};
        followUps.GetAt(0).Delete();
        followUps.DeleteAll([&calls] { ++calls; });
        EXPECT_EQ(followUps.GetCount(), 0);
    }
    // The callback runs for the deleted record too: two calls, although only B's message is
    // removed.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(TemplateExists(Uri(keys[0]))); // only marked deleted before: its message stays
    EXPECT_FALSE(TemplateExists(Uri(keys[1])));
    // The follow-up file itself is gone, not merely emptied.
    EXPECT_TRUE(FileNames().empty());
}

} // namespace
