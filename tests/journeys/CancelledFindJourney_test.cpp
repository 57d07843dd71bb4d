// A Find on a list of 20,000 members cancelled in its progress window, the list deleted, the
// program ended, then started again and ended as soon as its window shows (while its start's last
// steps may still run): each end is orderly (exit code 0) and leaves no crash report and no
// sanitiser's report. The find runs on a worker with the list's members lent to it; the Cancel
// lands wherever the find is when the window's button is pressed, or after its end.
#include "journeys/ProgramDriver.h"

#include "support/SqliteScript.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <filesystem>
#include <string>

namespace journeys {
namespace {

constexpr int kMembers = 20000;
const QString kListName = "Twenty Thousand";

// The member added in the sheet gives the list's owner id; the others are written beside it into
// the members file, as a large import leaves them, while the program runs without the sheet.
void AddMembersBesideTheFirst(const Home& home)
{
    testsupport::CreateDatabaseFromScript(
        "PRAGMA busy_timeout = 60000;"
        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kMembers) +
            ") INSERT INTO members (email, owner_id) SELECT 'reader' || i || '@example.com', "
            "(SELECT owner_id FROM members) FROM n;",
        home.DataFolder() / "members.db3");
}

bool ShowsEveryMember(const QJsonObject& count)
{
    return count["text"].toString() == QString::number(kMembers);
}

bool ShowsWindow(RunningProgram& program, const QString& name)
{
    for (const QJsonValue& window : program.Request({{"op", "windows"}})["windows"].toArray())
        if (window.toObject()["name"].toString() == name)
            return true;
    return false;
}

// Finds the last member by text and presses Cancel as soon as the progress window shows, until
// the find has ended either way: cancelled (the window closes) or done before the Cancel came
// (its match is the table's current row).
void FindThenCancel(RunningProgram& program)
{
    const int lastRow = kMembers - 1;
    program.Click("subscribersPage/find");
    program.WaitForWidget("findMemberDialog/query");
    Type(program, "findMemberDialog/query", "reader" + QString::number(kMembers) + "@");
    if (IsChecked(program.WaitForWidget("findMemberDialog/onlyEmails")))
        program.Click("findMemberDialog/onlyEmails");
    program.Click("findMemberDialog/ok");
    bool cancelPressed = false;
    const bool ended = program.WaitUntil("subscribersPage/subscribers", [&](const QJsonObject& table) {
        if (ShowsWindow(program, "findProgress")) {
            if (!cancelPressed)
                cancelPressed = program.Request({{"op", "click"}, {"target", "findProgress/cancel"}})
                                    ["ok"].toBool();
            return false;
        }
        return cancelPressed || table["currentRow"].toInt() == lastRow;
    });
    ASSERT_TRUE(ended) << "the find did not end";
}

TEST(CancelledFindJourney, AFindCancelledOnALargeListThenTheListDeletedEndsInOrderTwice)
{
    Home home;
    home.MarkSetUp();
    {
        RunningProgram program(home);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
        MakeMailingList(program, kListName, [&] {
            ShowTab(program, "listPropertySheet/pages", "Subscribers");
            program.Click("subscribersPage/add");
            program.WaitForWidget("editMemberDialog/email");
            Type(program, "editMemberDialog/email", "first@example.com");
            program.Click("editMemberDialog/ok");
            EXPECT_TRUE(program.WaitUntil("subscribersPage/subscriberCount",
                                          [](const QJsonObject& count) {
                                              return count["text"].toString() == "1";
                                          }));
        });
        ASSERT_NO_THROW(AddMembersBesideTheFirst(home));

        SCOPED_TRACE("Find, then Cancel in its progress window");
        SelectRow(program, "listIconView", kListName);
        program.Click("actionEdit");
        ShowTab(program, "listPropertySheet/pages", "Subscribers");
        ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", &ShowsEveryMember));
        ASSERT_NO_FATAL_FAILURE(FindThenCancel(program));
        program.Click("listPropertySheet/cancel");
        ASSERT_TRUE(WaitForMainWindowAlone(program));

        SCOPED_TRACE("the list deleted");
        SelectRow(program, "listIconView", kListName);
        program.Click("actionDelete");
        program.WaitForWidget("Yes");
        program.Click("Yes");
        EXPECT_TRUE(program.WaitUntil("listIconView", [](const QJsonObject& view) {
            return view["cells"].toArray().isEmpty();
        })) << "the list was not deleted";
        ASSERT_TRUE(WaitForMainWindowAlone(program));

        program.ExitThroughMenu();
        EXPECT_EQ(program.WaitForExit(), 0);
    }
    SCOPED_TRACE("started again and ended");
    RunningProgram again(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(again));
    again.ExitThroughMenu();
    EXPECT_EQ(again.WaitForExit(), 0);
    ExpectNoCrash(home);
}

} // namespace
} // namespace journeys
