// A day's safety net: the data is backed up, changed, and restored from the archive; the change
// is gone, and the program goes on working with the restored data without a restart.
#include "journeys/ProgramDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace journeys {
namespace {

void OpenBackupRestore(RunningProgram& program)
{
    program.Click("actionBackup");
    program.WaitForWidget("dataArchiveDialog");
}

// Backup in the open Backup/Restore window, which then closes.
void BackUpInOpenDialog(RunningProgram& program, const std::filesystem::path& archive)
{
    program.Click("dataArchiveDialog/backup");
    ChooseFile(program, archive, "Save");
    // The archive takes its name only once it is whole.
    ASSERT_TRUE(program.WaitUntil("dataArchiveDialog", [&archive](const QJsonObject&) {
        return std::filesystem::exists(archive);
    })) << "no archive was written";
    // A finished backup says where the archive went.
    program.WaitForWidget("messageBox");
    const QString said =
        program.Request({{"op", "state"}, {"target", "messageBox"}})["state"].toObject()["text"].toString();
    EXPECT_EQ(said, "The backup is done.");
    const QString where = program.Request({{"op", "state"}, {"target", "messageBox/qt_msgbox_informativelabel"}})
                              ["state"].toObject()["text"].toString();
    EXPECT_TRUE(where.contains(QString::fromStdString(archive.string()))) << where.toStdString();
    program.Click("OK");
    program.WaitForWidget("dataArchiveDialog/close");
    program.Click("dataArchiveDialog/close");
}

// Restore from the archive, confirmed; the list view then shows `lists` (its rows' texts).
void Restore(RunningProgram& program, const std::filesystem::path& archive, const QJsonArray& lists)
{
    OpenBackupRestore(program);
    program.Click("dataArchiveDialog/restore");
    ChooseFile(program, archive, "Open");
    program.WaitForWidget("Yes");
    program.Click("Yes");
    // The views are shown again as the restore's last step.
    ASSERT_TRUE(program.WaitUntil("listIconView", [&lists](const QJsonObject& state) {
        return state["cells"].toArray() == lists;
    })) << "the main window does not show the restored lists";
    program.WaitForWidget("dataArchiveDialog/close");
    program.Click("dataArchiveDialog/close");
}

TEST(BackupRestoreJourney, RestoreUndoesTheChangeAndTheProgramRunsOn)
{
    Home home;
    home.MarkSetUp();
    const std::filesystem::path archive = home.home / "Pursuivo Backup.tgz";
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Kept News");
    ASSERT_EQ(FirstColumn(program, "listIconView"), QStringList{"Kept News"});

    SCOPED_TRACE("backup");
    OpenBackupRestore(program);
    program.CheckWindow("dataArchiveDialog", "backup-restore.png");
    ASSERT_NO_FATAL_FAILURE(BackUpInOpenDialog(program, archive));

    SCOPED_TRACE("a change after the backup");
    MakeMailingList(program, "Lost Offers");
    ASSERT_EQ(FirstColumn(program, "listIconView").size(), 2);

    SCOPED_TRACE("restore");
    // One row of cells: a braced array holding one array is a copy of it to clang, not a nesting.
    const QJsonArray keptRow{"Kept News", ""};
    ASSERT_NO_FATAL_FAILURE(Restore(program, archive, QJsonArray{QJsonValue(keptRow)}));
    program.CheckWindow("mainFrame", "restored-main-window.png");

    SCOPED_TRACE("the program runs on with the restored data");
    MakeMailingList(program, "After Restore");
    EXPECT_EQ(FirstColumn(program, "listIconView").size(), 2);
    program.ExitThroughMenu();
    ASSERT_EQ(program.WaitForExit(), 0);
    RunningProgram again(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(again));
    QStringList names = FirstColumn(again, "listIconView");
    names.sort();
    EXPECT_EQ(names, (QStringList{"After Restore", "Kept News"}));
    again.ExitThroughMenu();
    EXPECT_EQ(again.WaitForExit(), 0);
}

// The first thing done on a new machine is a backup, before any list: it restores too.
TEST(BackupRestoreJourney, BackupOfAMachineWithoutListsRestores)
{
    Home home;
    home.MarkSetUp();
    const std::filesystem::path archive = home.home / "Before Lists.tgz";
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    OpenBackupRestore(program);
    ASSERT_NO_FATAL_FAILURE(BackUpInOpenDialog(program, archive));
    MakeMailingList(program, "Lost Offers");
    ASSERT_NO_FATAL_FAILURE(Restore(program, archive, QJsonArray{}));
    MakeMailingList(program, "After Restore");
    EXPECT_EQ(FirstColumn(program, "listIconView"), QStringList{"After Restore"});
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
