// A lists file whose ids were written over with 5 (as the bounce settings once did for the value
// 5), opened again: each list whose own id its left-behind files tell gets it back and reaches
// its own custom fields again; what cannot be told is left as it is with an error in the log, and
// list 5 itself keeps its id whatever files a deleted list left; no file is moved or removed.
#include "datalayer/CMailingList.h"

#include "ListStoreFixture.h"
#include "support/KilledChild.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace DataLayer;

namespace {

struct Case {
    const char* name = "";
    int lists = 7;                            // "List 1" ... with ids 1 ... in this order
    std::vector<int> deleted;                 // deleted with their files
    std::vector<int> deletedKeepFiles;        // deleted as records only: their files stay
    bool pack = false;                        // the deleted records then packed away
    std::vector<int> withoutFiles;            // lists with no companion file
    std::vector<int> overwritten;             // ids written over with 5
    std::vector<std::pair<int, int>> retaken; // a list given an id in use: its own id, that id
    std::vector<unsigned> idsAfter;           // every record's id after the opening
    const char* logged = "";                  // a line the opening logs holds it; "" for none
};

const Case kCases[] = {
    {.name = "a list took the files of list 5",
     .overwritten = {3},
     .idsAfter = {1, 2, 3, 4, 5, 6, 7},
     .logged = "The id of the list \"List 3\" had been written over with 5; its own id 3 is back"},
    {.name = "the last list, whose id the next new list would repeat",
     .overwritten = {7},
     .idsAfter = {1, 2, 3, 4, 5, 6, 7},
     .logged = "its own id 7 is back"},
    {.name = "two lists side by side",
     .overwritten = {2, 3},
     .idsAfter = {1, 2, 3, 4, 5, 6, 7},
     .logged = "its own id 2 is back"},
    {.name = "the list just before list 5",
     .overwritten = {4},
     .idsAfter = {1, 2, 3, 4, 5, 6, 7},
     .logged = "its own id 4 is back"},
    {.name = "the list just after list 5",
     .overwritten = {6},
     .idsAfter = {1, 2, 3, 4, 5, 6, 7},
     .logged = "its own id 6 is back"},
    {.name = "list 5 deleted before",
     .lists = 6,
     .deleted = {5},
     .overwritten = {4},
     .idsAfter = {1, 2, 3, 4, 5, 6},
     .logged = "its own id 4 is back"},
    {.name = "list 5 alone, with room around it",
     .deleted = {4, 6},
     .pack = true,
     .idsAfter = {1, 2, 3, 5, 7}},
    {.name = "list 5 itself beside the files a deleted list left",
     .deletedKeepFiles = {6},
     .pack = true,
     .idsAfter = {1, 2, 3, 4, 5, 7}},
    {.name = "list 5 itself, a deleted list's files beside it, a later list written over",
     .lists = 8,
     .deletedKeepFiles = {6},
     .pack = true,
     .overwritten = {8},
     .idsAfter = {1, 2, 3, 4, 5, 7, 8},
     .logged = "its own id 8 is back"},
    {.name = "list 5 gone with its files, the list after it written over",
     .deleted = {5},
     .pack = true,
     .overwritten = {6},
     .idsAfter = {1, 2, 3, 4, 6, 7},
     .logged = "its own id 6 is back"},
    {.name = "no files tell the last list's id",
     .withoutFiles = {7},
     .overwritten = {7},
     .idsAfter = {1, 2, 3, 4, 5, 6, 5},
     .logged = "The list \"List 7\" has the id 5, which may have been written over its own, and "
               "its own id cannot be told from the files beside"},
    {.name = "two left-behind files could be the list's",
     .deletedKeepFiles = {2},
     .pack = true,
     .overwritten = {3},
     .idsAfter = {1, 5, 4, 5, 6, 7},
     .logged = "The list \"List 3\" has the id 5"},
    {.name = "a list made afterwards took an id in use",
     .lists = 8,
     .overwritten = {7},
     .retaken = {{8, 6}},
     .idsAfter = {1, 2, 3, 4, 5, 6, 5, 6},
     .logged = "are out of the order of their ids (\"List 8\" has 6 after 6): no id written over "
               "with 5 is repaired."},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

bool Contains(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class ListIdRepairTest : public datalayertest::ListStoreFixture,
                         public testing::WithParamInterface<Case> {
protected:
    std::filesystem::path path_ = folder_ / "LISTS.CST";

    // The lists as the case has them before the fault: each but those without files holds one
    // custom field named as the list.
    void MakeLists(const Case& c)
    {
        CMailingLists lists(path_, false, &templates_, nullptr);
        for (int id = 1; id <= c.lists; ++id) {
            CMailingList list = lists.GetAt(lists.Append(true));
            list.SetName("List " + std::to_string(id));
            ASSERT_EQ(list.GetId(), id);
            if (!Contains(c.withoutFiles, id)) {
                CCustomFields fields = list.GetCustomFields();
                fields.GetAt(fields.Append(true)).SetName(list.GetName());
            }
        }
        for (int id : c.deleted)
            lists.GetAt(id - 1).Delete({});
        for (int id : c.deletedKeepFiles)
            lists.GetAt(id - 1).CSSItem::Delete();
        if (c.pack)
            lists.Pack();
        for (int index = 0; index < lists.GetCount(); ++index) {
            CMailingList list = lists.GetAt(index);
            const int id = list.GetId();
            // What the bounce settings wrote: the value 5 into column 5.
            if (!list.IsDeleted() && Contains(c.overwritten, id))
                list.SetIntField(ListColumn::id, ListColumn::id);
            for (const auto& [own, taken] : c.retaken)
                if (own == id)
                    list.SetIntField(ListColumn::id, taken);
        }
    }
};

TEST_P(ListIdRepairTest, OpeningGivesBackTheIdsThatCanBeToldAndNothingElse)
{
    const Case& c = GetParam();
    MakeLists(c);
    const std::set<std::string> filesBefore = FileNames();

    testsupport::LogCapture log;
    CMailingLists lists(path_, false, &templates_, nullptr);

    std::vector<unsigned> ids;
    for (int index = 0; index < lists.GetCount(); ++index)
        ids.push_back(static_cast<unsigned>(lists.GetAt(index).GetId()));
    EXPECT_EQ(ids, c.idsAfter);
    // A list with its own id reaches its own files, whatever happened around it.
    for (int index = 0; index < lists.GetCount(); ++index) {
        CMailingList list = lists.GetAt(index);
        if (list.IsDeleted() || list.GetName() != "List " + std::to_string(list.GetId()))
            continue;
        CCustomFieldsInMem fields(list);
        fields.Load();
        const std::size_t expected = Contains(c.withoutFiles, list.GetId()) ? 0u : 1u;
        ASSERT_EQ(fields.GetFields().size(), expected) << list.GetName();
        if (expected)
            EXPECT_EQ(fields.GetFields()[0].name, list.GetName());
    }
    EXPECT_EQ(FileNames(), filesBefore) << "a file was moved or removed";
    const std::string logged = c.logged;
    const bool repaired = logged.find("is back") != std::string::npos;
    if (repaired)
        EXPECT_EQ(log.Containing(logged + ", and with it its rules, follow-ups, custom fields and "
                                          "action log.")
                      .size(),
                  1u)
            << logged;
    else if (!logged.empty())
        EXPECT_EQ(log.Containing(logged).size(), 1u) << logged;
    else
        EXPECT_TRUE(log.Containing("written over").empty());

    SCOPED_TRACE("the next opening");
    testsupport::LogCapture again;
    CMailingLists reopened(path_, false, &templates_, nullptr);
    if (repaired || logged.empty())
        EXPECT_TRUE(again.Containing("written over").empty()) << "nothing more to do";
    else
        EXPECT_EQ(again.Containing(logged).size(), 1u) << "a refusal is said at every opening";
    if (repaired)
        EXPECT_EQ(reopened.GetAt(reopened.Append(true)).GetId(),
                  static_cast<int>(*std::max_element(ids.begin(), ids.end())) + 1)
            << "a new list repeats an id";
}

INSTANTIATE_TEST_SUITE_P(Cases, ListIdRepairTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

class ListIdRepairOpenTest : public datalayertest::ListStoreFixture {};

// The engine closes and opens its lists again around a restore: that opening repairs as well, and
// a read-only opening changes nothing.
TEST_F(ListIdRepairOpenTest, OpenRepairsAndAReadOnlyTableIsLeftAlone)
{
    const std::filesystem::path path = folder_ / "LISTS.CST";
    CMailingLists lists(path, false, &templates_, nullptr);
    for (int id = 1; id <= 3; ++id) {
        CMailingList list = lists.GetAt(lists.Append(true));
        CCustomFields fields = list.GetCustomFields();
        fields.GetAt(fields.Append(true)).SetName("field of " + std::to_string(id));
    }
    lists.Close();
    {
        CMailingLists writer(path, false, &templates_, nullptr);
        writer.GetAt(2).SetIntField(ListColumn::id, ListColumn::id);
    }
    {
        CMailingLists readOnly(path, true, &templates_, nullptr);
        EXPECT_EQ(readOnly.GetAt(2).GetId(), 5);
    }
    lists.Open(path);
    EXPECT_EQ(lists.GetAt(2).GetId(), 3);
}

// A kill -9 at any moment of an opening that repairs many lists leaves every id either its own
// or still 5, and the next opening repairs the rest: each list then reaches its own files.
TEST_F(ListIdRepairOpenTest, AKilledRepairIsFinishedByTheNextOpening)
{
    constexpr int kListCount = 400;
    const std::filesystem::path path = folder_ / "LISTS.CST";
    {
        CMailingLists lists(path, false, &templates_, nullptr);
        for (int id = 1; id <= kListCount; ++id) {
            CMailingList list = lists.GetAt(lists.Append(true));
            list.SetName("List " + std::to_string(id));
            CCustomFields fields = list.GetCustomFields();
            fields.GetAt(fields.Append(true)).SetName(list.GetName());
        }
    }
    std::mt19937 random{std::random_device{}()};
    bool childRepaired = false;
    for (int round = 0; round < 12; ++round) {
        {
            CMailingLists lists(path, false, &templates_, nullptr);
            // Every other list, so that each sits between two whose ids stand.
            for (int index = 0; index < kListCount; index += 2)
                lists.GetAt(index).SetIntField(ListColumn::id, ListColumn::id);
        }
        pid_t child = testsupport::StartChild(
            [&path] { CMailingLists lists(path, false, nullptr, nullptr); });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testsupport::KillAtRandom(child, random, 100, 8'000))
            << "the child stopped on its own";
        {
            CMailingLists seen(path, true, nullptr, nullptr); // read-only: repairs nothing
            for (int index = 0; index < kListCount; ++index) {
                const int id = seen.GetAt(index).GetId();
                ASSERT_TRUE(id == index + 1 || id == 5) << "round " << round << ": " << id;
                childRepaired = childRepaired || (id != 5 && index % 2 == 0);
            }
        }
        CMailingLists lists(path, false, &templates_, nullptr);
        for (int index = 0; index < kListCount; ++index)
            ASSERT_EQ(lists.GetAt(index).GetId(), index + 1) << "round " << round;
    }
    EXPECT_TRUE(childRepaired) << "no child repaired anything: the test proved nothing";
    CMailingLists lists(path, false, &templates_, nullptr);
    for (int index = 0; index < kListCount; ++index) {
        CMailingList list = lists.GetAt(index);
        ASSERT_EQ(list.GetCustomFields().GetAt(0).GetName(), list.GetName());
    }
}

} // namespace
