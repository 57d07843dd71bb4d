// A day's safety net: the data is backed up, changed, and restored from the archive; the change
// is gone, and the program goes on working with the restored data without a restart. An archive
// of older data that cannot be upgraded is refused with the reason, the data stays as it was, and
// the engine runs on.
#include "journeys/ProgramDriver.h"

#include "support/FolderTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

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

// An archive of data from an earlier release (schema 11) whose lists table is damaged: a table
// file without a header whose length is no whole number of records. Its upgrade fails.
void WriteDamagedOlderArchive(const std::filesystem::path& archive)
{
    const std::filesystem::path older = testsupport::MakeScratchFolder("older-data");
    testsupport::WriteFileBytes(older / "Zoba.cfg",
                                "[Execution]\nConfigured=1\n[Schema]\nVersion=11\n");
    testsupport::WriteFileBytes(older / "LISTS.CST", "no header, and seven bytes over");
    const std::string command =
        "tar -czf '" + archive.string() + "' -C '" + older.string() + "' Zoba.cfg LISTS.CST";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The INI text without its lines that begin with one of `prefixes`, and without the headers of
// sections that hold nothing else (such as one that a left-out key alone brought in).
std::string WithoutLines(const std::string& text, std::initializer_list<std::string_view> prefixes)
{
    std::istringstream lines(text);
    std::string kept;
    std::string header; // of the section whose lines are not yet kept
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[")) {
            header = line + "\n";
        } else if (std::none_of(prefixes.begin(), prefixes.end(), [&line](std::string_view prefix) {
                       return line.starts_with(prefix);
                   })) {
            kept += header + line + "\n";
            header.clear();
        }
    }
    return kept;
}

// The data folder as the person's data. Left out is the bookkeeping that every stop of the engine
// and every reopening of the stores rewrites: the change counters in each database's header, the
// engine's run state among the settings, the debug switch that each start of the engine's sending
// copies from the settings into every outgoing account, and the temporary files of replacements
// under way.
testsupport::FolderTree PersonsData(const Home& home)
{
    testsupport::FolderTree tree = testsupport::ReadDataFolderTree(home.DataFolder());
    std::erase_if(tree, [](const auto& entry) { return entry.first.ends_with(".tmp"); });
    for (auto& [path, bytes] : tree) {
        if (path.ends_with(".db3") && bytes.size() >= 100) {
            bytes.replace(24, 4, 4, '\0'); // file change counter
            bytes.replace(92, 4, 4, '\0'); // the change count the version number belongs to
        }
        if (path.starts_with("Mail/Outbox/") && path.ends_with("/account.cfg"))
            bytes = WithoutLines(bytes, {"DebugMode=", "DebugModeDir="});
    }
    tree["Zoba.cfg"] = WithoutLines(tree["Zoba.cfg"], {"Status=", "LastCompleted=", "SendOnce="});
    return tree;
}

// The person's data once the program has stopped writing it: two readings in a row agree. The
// running engine keeps rewriting its settings through a temporary file, which may go between the
// listing of the folder and its reading; such a reading does not count.
testsupport::FolderTree SettledData(const Home& home)
{
    auto reading = [&home]() -> std::optional<testsupport::FolderTree> {
        try {
            return PersonsData(home);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    std::optional<testsupport::FolderTree> last = reading();
    const auto deadline = std::chrono::steady_clock::now() + kStepBound;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::optional<testsupport::FolderTree> now = reading();
        if (now && now == last)
            return *now;
        last = std::move(now);
    }
    ADD_FAILURE() << "the program never stopped writing its data folder";
    return last.value_or(testsupport::FolderTree{});
}

TEST(BackupRestoreJourney, ARestoreWhoseUpgradeFailsSaysWhyAndLeavesTheDataAsItWas)
{
    Home home;
    home.MarkSetUp();
    const std::filesystem::path archive = home.home / "Older Damaged.tgz";
    ASSERT_NO_FATAL_FAILURE(WriteDamagedOlderArchive(archive));
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Kept News");

    OpenBackupRestore(program);
    program.Click("dataArchiveDialog/restore");
    ChooseFile(program, archive, "Open");
    program.WaitForWidget("Yes");
    const testsupport::FolderTree before = SettledData(home);
    program.Click("Yes");

    QJsonObject error;
    ASSERT_TRUE(program.WaitUntil("messageBox",
                                  [&error](const QJsonObject& state) {
                                      error = state;
                                      return state["text"].toString() ==
                                             "Error restoring data files.";
                                  }))
        << "no error box: " << error["text"].toString().toStdString();
    const std::string reason = error["content"].toString().toStdString();
    EXPECT_NE(reason.find("The restored data could not be brought up to this version of Pursuivo"),
              std::string::npos)
        << reason;
    EXPECT_NE(reason.find("LISTS.CST\" is damaged"), std::string::npos) << reason;
    EXPECT_NE(reason.find("the data as it was before the restore is back"), std::string::npos)
        << reason;
    program.CheckWindow("messageBox", "restore-upgrade-failed.png");
    program.Click("messageBox/OK");
    // The engine stopped for the restore runs again: the status pane leaves "Stopped.".
    QString status;
    EXPECT_TRUE(program.WaitUntil("statusPane", [&status](const QJsonObject& state) {
        status = state["text"].toString();
        return status != "Stopped.";
    })) << "the engine stays stopped: " << status.toStdString();
    // The data as it was, also to the engine that runs on with it.
    EXPECT_EQ(testsupport::FolderTreeChanges(before, SettledData(home)), "");

    SCOPED_TRACE("the program runs on with the data it had");
    program.WaitForWidget("dataArchiveDialog/close");
    program.Click("dataArchiveDialog/close");
    EXPECT_EQ(FirstColumn(program, "listIconView"), QStringList{"Kept News"});
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
