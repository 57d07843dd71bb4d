// Step 11 over old member tables of the test's data folder and the member store beside them.
#include "ProgressRecorder.h"
#include "upgrade/MemberStoreStep.h"

#include "engine/EngineRegistry.h"
#include "memberdaemon/MemberRecord.h"
#include "upgrade/CMember.h"
#include "upgrade/OldListMembers.h"
#include "upgrade/StepSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Upgrade;
using Strings = std::vector<std::string>;

using upgradetest::ProgressRecorder;

namespace {

// A live list whose old table holds the members (address, value of `field`) and a deleted one.
DataLayer::CMailingList AddList(const std::string& field,
                                const std::vector<std::pair<std::string, std::string>>& members)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    CMembers table(OldMemberTablePath(list), false);
    for (const auto& [email, value] : members) {
        CMember member = table.GetAt(table.Append(true));
        member.SetField(1, email);
        member.SetCustomField(field, value);
    }
    CMember gone = table.GetAt(table.Append(true));
    gone.SetField(1, "gone@example.org");
    gone.Delete();
    return list;
}

// "address=value" of every stored member, the value of the one field (named in any case).
Strings Stored(DataLayer::CMailingList& list)
{
    MemberDaemon::MemberRecordCollection collection = list.GetMembers();
    Strings stored;
    for (std::int32_t id : collection.GetIds()) {
        std::unique_ptr<MemberDaemon::MemberRecord> record = collection.Load(id);
        std::string value;
        for (const auto& [name, text] : record->GetCustomFields())
            value += text;
        stored.push_back(record->GetEmail() + "=" + value);
    }
    std::sort(stored.begin(), stored.end());
    return stored;
}

TEST(MemberStoreStepTest, MovesMembersWithTheirFieldsAndOneColumnPerNameIgnoringCase)
{
    DataLayer::CMailingList first = AddList("City", {{"ann@example.org", "Bonn"}});
    DataLayer::CMailingList second =
        AddList("city", {{"bob@example.org", "Kiel"}, {"cy@example.org", ""}});
    // What a run that failed between inserting and clearing left of the second list.
    {
        CMembers table(OldMemberTablePath(second), false);
        OldListMembers old(second.GetGuid(), table);
        MemberDaemon::MemberRecordCollection collection = second.GetMembers();
        collection.AddCustomField("city");
        std::vector<MemberDaemon::MemberRecordPointer> records;
        for (int index : old.GetActiveIndexes())
            records.push_back(old.ToMemberRecord(index));
        collection.InsertMany(records, {});
    }

    ProgressRecorder progress;
    UpgradeSchemaFrom11To12(progress);

    EXPECT_EQ(Stored(first), Strings{"ann@example.org=Bonn"});
    EXPECT_EQ(Stored(second), (Strings{"bob@example.org=Kiel", "cy@example.org="}))
        << "nobody copied twice";
    Strings columns = first.GetMembers().GetCustomFieldNames();
    EXPECT_EQ(
        std::count_if(columns.begin(), columns.end(),
                      [](const std::string& name) { return name == "City" || name == "city"; }),
        1);
    for (DataLayer::CMailingList* list : {&first, &second})
        EXPECT_EQ(CMembers(OldMemberTablePath(*list), false).GetCount(), 0);
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 12);
}

// An older folder's members whose addresses intake now refuses or spells otherwise (a local part
// outside ASCII, a domain in capitals, in NFD or with a KELVIN SIGN) all move into the store as
// written, each found by the spellings of its mailbox.
TEST(MemberStoreStepTest, MembersWithAddressesOutsideAsciiMoveAsWrittenAndAreFound)
{
    const std::string kelvin = "kim@\xE2\x84\xAA" "elvin.example";
    DataLayer::CMailingList list = AddList("City", {{"jörg@example.org", "Bonn"},
                                                    {"dora@BÜCHER.example", "Kiel"},
                                                    {"eve@bu\xCC\x88" "cher.example", "Ulm"},
                                                    {kelvin, "Hof"}});

    ProgressRecorder progress;
    UpgradeSchemaFrom11To12(progress);

    EXPECT_EQ(Stored(list), (Strings{"dora@BÜCHER.example=Kiel", "eve@bu\xCC\x88" "cher.example=Ulm",
                                     "jörg@example.org=Bonn", kelvin + "=Hof"}));
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    for (const std::string& spelling :
         {std::string("Jörg@Example.org"), std::string("dora@xn--bcher-kva.example"),
          std::string("dora@bücher.example"), std::string("EVE@XN--BCHER-KVA.EXAMPLE"), kelvin})
        EXPECT_EQ(members.FindIdsByEmail(spelling).size(), 1u) << spelling;
}

} // namespace
