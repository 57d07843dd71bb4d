/*
 * Runs the schema upgrade against a scratch folder and callbacks that stand in for the real
 * databases and steps. UpgradeSchema reads the schema number through FakeData, calls the database
 * upgrade, the due steps and the per-list pass, and FakeData logs these calls while moving its own
 * number on. Recorder holds what the driver reports on the way. The GUI tests send the same
 * environment through UpgradeSchemaWithGui and look at the notes file, the wait box and the
 * outcome, and the last test checks the notes writer by itself.
 */
#include "upgrade/UpgradeDriver.h"

#include "support/TestSupport.h"
#include "upgrade/MigrationNotes.h"
#include "upgrade/UpgradeWithGui.h"
#include "utility/process/WaitProgress.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Upgrade;
using testsupport::ReadFileBytes;
using Strings = std::vector<std::string>;

namespace {

// Keeps what the driver reports for later comparison. Events and notes go to separate lists, so
// the order of a note relative to Begin, Step and End is not recorded.
class Recorder final : public ProgressHandler {
public:
    void Begin() override { events.push_back("Begin"); }
    void Step() override { events.push_back("Step"); }
    void End() override { events.push_back("End"); }
    void AddNote(const std::string& note) override { notes.push_back(note); }

    Strings events;
    Strings notes;
};

// A data folder whose schema number, databases and steps the test controls; the log says what
// ran, in order.
class FakeData {
public:
    FakeData(int schema, bool databasesCurrent) : schema_(schema), current_(databasesCurrent)
    {
        folder_ = testsupport::MakeScratchFolder("upgrade") / "Data";
        std::filesystem::create_directories(folder_);
        // The fake steps never read this file; its short content is there to be recognised again
        // in the archive.
        testsupport::WriteFileBytes(folder_ / "LISTS.CST", "lists");
    }

    // The callbacks hold a pointer to this object, so it must outlive the environment and stay
    // where it is. They read failAt and stallAt when a step runs, so changes made after this call
    // still count.
    UpgradeEnvironment Environment()
    {
        UpgradeEnvironment environment;
        environment.dataFolder = folder_;
        environment.readSchema = [this] { return schema_; };
        environment.databasesCurrent = [this] { return current_; };
        environment.upgradeDatabases = [this] {
            log.push_back("databases");
            current_ = true;
        };
        for (int n = 0; n < currentSchema; ++n)
            environment.steps.push_back([this, n](ProgressHandler&) {
                log.push_back("step " + std::to_string(n));
                // The failure comes before the number moves on: with failAt at 5 the log holds
                // "step 5" while schema_ stays 5, so a rerun begins with that step.
                if (n == failAt)
                    throw std::runtime_error("disk <full>");
                // A stalled step returns normally but leaves the number as it was, unlike a failed
                // one, which throws.
                if (n != stallAt)
                    schema_ = n + 1;
            });
        environment.perListPass = [this](ProgressHandler& progress) {
            log.push_back("lists");
            // One Step per pass, so a "Step" in the recorded events shows that the per-list pass
            // was reached.
            progress.Step();
        };
        return environment;
    }

    int schema_;
    bool current_;
    // -1 matches no step, as they are numbered from 0.
    int failAt = -1;
    int stallAt = -1;
    Strings log;
    std::filesystem::path folder_;
};

TEST(UpgradeDriverTest, ALaterSchemaIsRefusedBeforeAnythingIsTouched)
{
    // 13 is one above the current schema, and the databases are marked out of date so that there
    // would be work to do; the empty log then shows that the refusal comes before it.
    FakeData data(13, false);
    Recorder progress;
    try {
        UpgradeSchema(data.Environment(), progress);
        FAIL() << "no error";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Configuration created using a later version of this "
                                      "software. Please update the program to the latest version.");
    }
    EXPECT_TRUE(progress.events.empty());
    EXPECT_TRUE(data.log.empty());
    EXPECT_FALSE(std::filesystem::exists(ArchiveFolderFor(data.folder_, 13)));
}

TEST(UpgradeDriverTest, RunsWhatIsNeededInOrder)
{
    // A due step brings the database upgrade with it even when the databases are current, as
    // schema 10 shows. With schema 12 and old databases no step runs, but the per-list pass still
    // does. With nothing to do, not even Begin is reported.
    struct Case {
        int schema;
        bool databasesCurrent;
        Strings log;
        Strings events;
    } cases[] = {
        {12, true, {}, {}},
        {12, false, {"databases", "lists"}, {"Begin", "Step", "End"}},
        {0,
         true,
         {"databases", "step 0", "step 1", "step 2", "step 3", "step 4", "step 5", "step 6",
          "step 7", "step 8", "step 9", "step 10", "step 11", "lists"},
         {"Begin", "Step", "End"}},
        {10, true, {"databases", "step 10", "step 11", "lists"}, {"Begin", "Step", "End"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        FakeData data(c.schema, c.databasesCurrent);
        Recorder progress;
        EXPECT_TRUE(UpgradeSchema(data.Environment(), progress));
        EXPECT_EQ(data.log, c.log);
        EXPECT_EQ(progress.events, c.events);
        EXPECT_EQ(data.schema_, 12);
        // The archive and the note about it belong to the schema steps: an upgrade of the
        // databases alone, as in the second case, makes neither.
        bool stepsRan = c.schema < 12;
        EXPECT_EQ(progress.notes.size(), stepsRan ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(ArchiveFolderFor(data.folder_, c.schema)), stepsRan);
    }
}

TEST(UpgradeDriverTest, StepsWorkOnAnArchivedFolderAndAFailedStepIsResumed)
{
    FakeData data(3, true);
    data.failAt = 5;
    Recorder progress;
    EXPECT_FALSE(UpgradeSchema(data.Environment(), progress));
    // Steps 3 and 4 finish and step 5 throws, so neither the later steps nor the per-list pass
    // run. End is reported all the same, with no Step before it.
    EXPECT_EQ(data.log, (Strings{"databases", "step 3", "step 4", "step 5"}));
    EXPECT_EQ(data.schema_, 5);
    EXPECT_EQ(progress.events, (Strings{"Begin", "End"}));
    // The archive goes by the schema the run started from, 3, and not by the 5 it had reached when
    // it failed.
    std::filesystem::path archive = ArchiveFolderFor(data.folder_, 3);
    EXPECT_EQ(ReadFileBytes(archive / "LISTS.CST"), "lists");
    ASSERT_EQ(progress.notes.size(), 2u);
    EXPECT_NE(progress.notes[0].find(archive.string()), std::string::npos);
    // The exception's text is escaped before it goes into the note, since notes are HTML: "<full>"
    // would otherwise be read as a tag.
    EXPECT_EQ(progress.notes[1],
              "<p class=\"error\">Unexpected error while upgrading: disk &lt;full&gt;</p>");

    data.failAt = -1;
    data.log.clear();
    Recorder rerun;
    EXPECT_TRUE(UpgradeSchema(data.Environment(), rerun));
    // Entry 0 is the database upgrade, which runs again; the first step after it is 5, so the
    // finished steps 3 and 4 are not repeated.
    EXPECT_EQ(data.log.at(1), "step 5");
    EXPECT_EQ(data.schema_, 12);
}

TEST(UpgradeDriverTest, AStepThatDoesNotAdvanceIsAFailureNotALoop)
{
    FakeData data(11, true);
    data.stallAt = 11;
    Recorder progress;
    EXPECT_FALSE(UpgradeSchema(data.Environment(), progress));
    // The driver has to compare the schema number after a step with the one before it. A loop that
    // just ran until 12 was reached would call step 11 again and again.
    EXPECT_EQ(data.log, (Strings{"databases", "step 11"}));
    ASSERT_EQ(progress.notes.size(), 2u);
    EXPECT_EQ(progress.notes[1], ErrorNote("The upgrade step for schema 11 did not complete."));
}

// The GUI entry: notes file made anew each run and shown only with notes, the work done under
// the wait box, the outcome handed to the caller.
TEST(UpgradeWithGuiTest, ShowsTheNotesOnlyWhenThereAreAny)
{
    const std::string head = "<HTML><HEAD><STYLE";
    const std::string tail = "</UL></BODY></HTML>";
    // The second case does work but yields no note, so its file is written and not shown. The last
    // one fails in step 10 and must still show its notes, as they hold the error.
    struct Case {
        int schema;
        bool databasesCurrent;
        int failAt;
        bool completed;
        bool shown;
    } cases[] = {
        {12, true, -1, true, false},
        {12, false, -1, true, false},
        {11, true, -1, true, true},
        {10, true, 10, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        FakeData data(c.schema, c.databasesCurrent);
        data.failAt = c.failAt;
        const std::filesystem::path notesFile = data.folder_ / "MigrationNotes.htm";
        // Old text is put in place so that a file left over from an earlier run would be noticed,
        // even where there is nothing to upgrade.
        testsupport::WriteFileBytes(notesFile, "stale");
        UpgradeEnvironment environment = data.Environment();
        bool workedUnderTheWaitBox = false;
        // Replaces the pass of FakeData to look at the wait box while work is going on. The pass
        // is not reached when a step fails or nothing is due, which is why the flag is compared
        // with completed and needed together.
        environment.perListPass = [&](ProgressHandler&) {
            workedUnderTheWaitBox = IsWaitProgressShown();
        };
        Strings shown;
        bool completed =
            UpgradeSchemaWithGui(nullptr, environment, [&](const std::filesystem::path& file) {
                shown.push_back(file.string());
            });

        EXPECT_EQ(completed, c.completed);
        EXPECT_EQ(shown, c.shown ? Strings{notesFile.string()} : Strings{});
        EXPECT_FALSE(IsWaitProgressShown());
        std::string notes = ReadFileBytes(notesFile);
        bool needed = c.schema < 12 || !c.databasesCurrent;
        EXPECT_EQ(notes.empty(), !needed);
        if (needed) {
            EXPECT_EQ(notes.substr(0, head.size()), head);
            EXPECT_EQ(notes.substr(notes.size() - tail.size()), tail);
        }
        EXPECT_EQ(notes.find("Unexpected error") != std::string::npos, !c.completed);
        EXPECT_EQ(workedUnderTheWaitBox, c.completed && needed);
    }
}

TEST(UpgradeWithGuiTest, ALaterSchemaReachesTheCallerAndShowsNothing)
{
    FakeData data(13, true);
    bool shown = false;
    try {
        UpgradeSchemaWithGui(nullptr, data.Environment(),
                             [&](const std::filesystem::path&) { shown = true; });
        FAIL() << "no error";
    } catch (const WaitableThread::Exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Configuration created using a later version of this software. Please update "
                  "the program to the latest version.");
    }
    EXPECT_FALSE(shown);
    EXPECT_FALSE(IsWaitProgressShown());
    EXPECT_EQ(ReadFileBytes(data.folder_ / "MigrationNotes.htm"), "");
    EXPECT_TRUE(data.log.empty());
}

TEST(MigrationNotesTest, WritesTheNotesFileExactly)
{
    std::filesystem::path path = testsupport::MakeScratchFolder("notes") / "MigrationNotes.htm";
    testsupport::WriteFileBytes(path, "stale");
    {
        // A writer closed without Begin leaves the file empty, with no HTML frame, and the stale
        // text gone. The scope ends this writer before the next one opens the same path.
        MigrationNotesWriter empty(path);
        empty.Close();
    }
    EXPECT_EQ(ReadFileBytes(path), "");

    MigrationNotesWriter notes(path);
    notes.Begin();
    notes.Step();
    // A note is written as HTML just as it is given, so the tags stay; a caller with plain text
    // must escape it first.
    notes.AddNote("Check the <B>rules</B>.");
    notes.AddNote(UnknownErrorNote());
    notes.End();
    notes.Close();
    // The count covers the two AddNote calls; Begin, Step and End do not add to it, and Step
    // leaves no trace in the file.
    EXPECT_EQ(notes.GetNoteCount(), 2);
    EXPECT_EQ(ReadFileBytes(path),
              "<HTML><HEAD><STYLE type=\"text/css\"> * {font-family: Tahoma,Verdana,Arial,"
              "Helvetica; font-size: 13px;} .error {font-family: Tahoma,Verdana,Arial,Helvetica; "
              "font-size: 13px; font-weight:bold; color: red;} h2 {font-family: Tahoma,Verdana,"
              "Arial,Helvetica; font-size: 18px; font-weight:bold; } </STYLE></HEAD><BODY><B><H2>"
              "Migration Notes</H1></B><P><B>IMPORTANT: Please read the below notes and follow "
              "the outlined steps wherever applicable.</B><UL>"
              "<LI style=\"margin-top: 10px;\">Check the <B>rules</B>.</LI>"
              "<LI style=\"margin-top: 10px;\"><p class=\"error\">Unexpected error while "
              "upgrading.</p></LI></UL></BODY></HTML>");
}

} // namespace
