// The subscriber fields dialog over a real members.db3: the store's refusals shown at the name
// field, and a removal that shows its progress above 100 subscribers and keeps every other
// column, value and index.
#include "ListPageFixture.h"

#include "controls/MessageTip.h"
#include "lists/CMemberCustomFieldsMgmntDialog.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "support/SqliteQuery.h"
#include "utility/process/WaitProgress.h"

#include "../controls/RecordingWaitView.h"
#include "../controls/WidgetTesting.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

class MemberFieldsDialogTest : public ListPageFixture {
protected:
    // Returns the refusal shown in the tip, or "added" when none is visible. The dialog may have
    // no tip yet, hence the null checks, and the tip is hidden so that it can't pass for the
    // answer to the next name.
    std::string AddThroughDialog(CMemberCustomFieldsMgmntDialog& dialog, const std::string& name)
    {
        Child<QLineEdit>(dialog, "name")->setText(QString::fromStdString(name));
        Child<QPushButton>(dialog, "add")->click();
        CMessageTip* tip = dialog.MessageTip();
        const std::string shown = tip && tip->isVisible() ? tip->Message().toStdString() : "added";
        if (tip)
            tip->hide();
        return shown;
    }

    std::vector<std::string> Schema(const std::string& pragma)
    {
        return testsupport::QueryTexts(mapper_.GetDatabase(),
                                       "SELECT name FROM pragma_" + pragma + "('members') ORDER BY name;");
    }

    // Built from registry_, which belongs to the base class and so exists before this member.
    MemberDaemon::SqliteMemberMapper mapper_{registry_.folder / "members-fields.db3", nullptr};
};

TEST_F(MemberFieldsDialogTest, RefusalsShowAtTheNameAndARemovalKeepsEverythingElse)
{
    MemberDaemon::MemberRecordCollection small("small", mapper_);
    MemberCustomFieldsManagementEditor editor(small);
    CMemberCustomFieldsMgmntDialog dialog(editor, nullptr);
    dialog.show();

    // The order matters: "company" is refused because "Company" went in before it, which shows
    // that case is ignored. Single hyphens pass and double ones don't.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Company", "added"},
        {"company", "There's already a field with that name."},
        {"a--b", "Invalid character(s) used."},
        {"bad`name", "Invalid character(s) used."},
        {"   ", "Invalid character(s) used."},
        {"a-b", "added"},
        {"Phone", "added"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(AddThroughDialog(dialog, testCase.name), testCase.shown) << testCase.name;
    auto* fields = Child<QListWidget>(dialog, "fields");
    ASSERT_EQ(fields->count(), 3);
    // Position 1 means the order of adding; sorting by name would put "a-b" first or last.
    EXPECT_EQ(fields->item(1)->text(), "a-b");

    std::vector<MemberDaemon::MemberRecordPointer> members;
    // 101 is the smallest number above the limit of 100. "small" gets no members.
    for (int i = 0; i < 101; ++i) {
        members.push_back(std::make_shared<MemberDaemon::MemberRecord>());
        members.back()->SetEmail("m" + std::to_string(i) + "@x.org");
        members.back()->SetCustomField("Company", "Acme " + std::to_string(i));
        members.back()->SetCustomField("a-b", "gone");
    }
    MemberDaemon::MemberRecordCollection large("large", mapper_);
    large.InsertMany(members, {});
    // Both lists share one members table, so its schema is noted once, before the removals. Each
    // custom field is a column named "_cust_" plus its name; it must exist here, since erasing at
    // end() is undefined.
    const auto indexesBefore = Schema("index_list");
    auto columnsBefore = Schema("table_info");
    columnsBefore.erase(std::find(columnsBefore.begin(), columnsBefore.end(), "_cust_a-b"));

    auto waitView = std::make_shared<RecordingWaitView>();
    // Installed after the members are stored, so that it records the removals alone.
    SetWaitProgressView(waitView);
    // "small" removes Phone with no members and "large" removes a-b with 101, so the single
    // progress line expected below must come from "large".
    for (auto* list : {&small, &large}) {
        MemberCustomFieldsManagementEditor remover(*list);
        CMemberCustomFieldsMgmntDialog removing(remover, nullptr);
        removing.show();
        auto* rows = Child<QListWidget>(removing, "fields");
        const auto found = rows->findItems(list == &small ? "Phone" : "a-b", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        rows->setCurrentItem(found.front());
        // The confirmation is asked during the click, so its answer has to be ready before it, in
        // each round.
        MessageBoxScript::answers = {IDYES};
        Child<QPushButton>(removing, "delete")->click();
    }
    SetWaitProgressView(nullptr);
    EXPECT_THAT(waitView->lines, ElementsAre("Updating subscriber entries"));
    EXPECT_THAT(MessageBoxScript::asked,
                ElementsAre("Delete this field? / IMPORTANT: This field will be removed from all "
                            "subscriber entries; there's no way to undo this action.",
                            "Delete this field? / IMPORTANT: This field will be removed from all "
                            "subscriber entries; there's no way to undo this action."));
    columnsBefore.erase(std::find(columnsBefore.begin(), columnsBefore.end(), "_cust_Phone"));
    EXPECT_EQ(Schema("table_info"), columnsBefore);
    EXPECT_EQ(Schema("index_list"), indexesBefore);
    EXPECT_EQ(large.Count(), 101);
    // The last id is the member with i = 100; its Company value shows that no value moved to
    // another column or row.
    EXPECT_EQ(large.Load(large.GetIds().back())->GetCustomField("Company"), "Acme 100");
}

} // namespace
