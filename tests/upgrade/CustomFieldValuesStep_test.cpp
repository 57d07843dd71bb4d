// Step 3 over member tables of a schema-3 release, with their memo files and field names.
#include "ProgressRecorder.h"
#include "upgrade/CustomFieldValuesStep.h"

#include "OldTableWriter.h"
#include "datalayer/TableCopyCommit.h"
#include "engine/EngineRegistry.h"
#include "upgrade/CMember.h"
#include "upgrade/CMemberFieldNames.h"
#include "upgrade/StepSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using namespace Upgrade;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using upgradetest::ProgressRecorder;

namespace {

constexpr int schema3TableVersion = 8192; // memo fields and opt-in headers, no record id yet

struct OldMember {
    std::string email;
    std::string city;  // slot 0
    std::string phone; // slot 5
    std::string optIn;
    bool deleted = false;
    std::int32_t cityOffset = 0; // not 0: written as the raw reference instead of the city
};

fs::path WriteList(DataLayer::CMailingList& list, const std::vector<OldMember>& members,
                   const Strings& slotNames, int version = schema3TableVersion)
{
    fs::path path = OldMemberTablePath(list);
    upgradetest::WriteOldTable(path, CMember::GetColumnDescriptors(), version,
                               static_cast<int>(members.size()),
                               [&](DataLayer::CSTable& table, int record) {
                                   const OldMember& member = members[record];
                                   table.SetField(1, member.email);
                                   if (member.cityOffset != 0)
                                       table.Write(9, 4, &member.cityOffset);
                                   else
                                       table.SetMemoField(9, member.city);
                                   table.SetMemoField(14, member.phone);
                                   table.SetMemoField(73, member.optIn);
                                   if (member.deleted)
                                       table.MarkDeleted();
                               });
    fs::path namesPath = path;
    CMemberFieldNames names(namesPath.replace_extension(".MCF"), false);
    for (std::size_t slot = 0; slot < slotNames.size(); ++slot)
        names.SetName(static_cast<int>(slot), slotNames[slot]);
    return path;
}

DataLayer::CMailingList NewList()
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    return lists.GetAt(lists.Append(true));
}

// The member's values as "city|phone|opt-in|reference of slot 0 (-1: cleared)".
Strings Values(const fs::path& path)
{
    CMembers members(path, false);
    Strings values;
    for (int i = 0; i < members.GetCount(); ++i) {
        CMember member = members.GetAt(i);
        std::int32_t reference = 0;
        {
            std::lock_guard lock(members.GetMutex());
            members.GetTable()->GoTo(i);
            members.GetTable()->Read(9, &reference);
        }
        values.push_back(member.GetCustomField("City") + "|" + member.GetCustomField("Phone") +
                         "|" + member.GetOptInHeaders() + "|" + std::to_string(reference));
    }
    return values;
}

TEST(CustomFieldValuesStepTest, MovesMemoValuesIntoTheFieldStoreAndThenDropsTheMemos)
{
    DataLayer::CMailingList list = NewList();
    fs::path path = WriteList(list,
                              {{"anna@example.org", "Bonn", "555", "X-Opt-In: yes"},
                               {"gone@example.org", "Ulm", "", "", true},
                               {"bert@example.org", "", "777", ""}},
                              {"City", "", "", "", "", "Phone"});

    ProgressRecorder progress;
    UpgradeSchemaFrom3To4(progress);

    EXPECT_EQ(progress.steps, 2 * 64) << "every slot of every live member";
    EXPECT_TRUE(progress.notes.empty());
    EXPECT_EQ(CMembers(path, false).GetCustomFieldMapper()->GetFieldNames(),
              (Strings{"City", "Phone"}));
    Strings values = Values(path);
    EXPECT_EQ(values[0], "Bonn|555|X-Opt-In: yes|-1");
    EXPECT_EQ(values[2], "|777||-1");
    EXPECT_FALSE(fs::exists(DataLayer::MemoDataPath(path)));
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 4);
}

// A memo that cannot be read keeps its files: in a table of the current layout the other values
// move and the reference stays; a table of an older layout cannot be converted at all (its
// record ids are missing) and keeps everything.
TEST(CustomFieldValuesStepTest, AnUnreadableMemoKeepsItsReferenceAndFilesWithANote)
{
    struct Case {
        int version;
        Strings values;
    } cases[] = {
        {DataLayer::currentTableVersion, {"|555||999999", "Kiel|||-1"}},
        {schema3TableVersion, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        DataLayer::CMailingList list = NewList();
        fs::path path = WriteList(list,
                                  {{"anna@example.org", "", "555", "", false, 999999},
                                   {"bert@example.org", "Kiel", "", ""}},
                                  {"City", "", "", "", "", "Phone"}, c.version);

        ProgressRecorder progress;
        UpgradeSchemaFrom3To4(progress);

        ASSERT_EQ(progress.notes.size(), 1u);
        EXPECT_NE(progress.notes[0].find("class=\"error\""), std::string::npos);
        EXPECT_TRUE(fs::exists(DataLayer::MemoDataPath(path)));
        if (!c.values.empty()) {
            EXPECT_EQ(Values(path), c.values);
        }
        list.Delete([] {}); // out of the next case's way
    }
}

// A field name the store refuses stops the step at the second list; once the name is mended, a
// rerun finds the first list's values where the failed run committed them.
TEST(CustomFieldValuesStepTest, ARerunAfterAFailureLosesNoValue)
{
    DataLayer::CMailingList first = NewList();
    fs::path firstPath = WriteList(first, {{"anna@example.org", "Bonn", "555", ""}}, {"City"});
    DataLayer::CMailingList second = NewList();
    fs::path secondPath = WriteList(second, {{"bert@example.org", "Kiel", "", ""}}, {"Ci--ty"});
    SetSettingInt(3, Settings::Schema::Version);

    ProgressRecorder failing;
    EXPECT_ANY_THROW(UpgradeSchemaFrom3To4(failing));
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 3);
    {
        fs::path namesPath = secondPath;
        CMemberFieldNames(namesPath.replace_extension(".MCF"), false).SetName(0, "City");
    }
    ProgressRecorder rerun;
    UpgradeSchemaFrom3To4(rerun);

    EXPECT_EQ(Values(firstPath), Strings{"Bonn|||-1"});
    EXPECT_EQ(Values(secondPath), Strings{"Kiel|||-1"});
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 4);
}

} // namespace
