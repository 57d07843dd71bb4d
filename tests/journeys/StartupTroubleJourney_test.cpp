// Starts that meet trouble: a damaged member store, an older version's data folder whose import
// is refused, and a machine where the session sets no runtime folder, the home's path is long and
// another local user took the program's name in the temporary folder first. Each start either
// works or ends with code 1, its reason in the box and in the log, and no crash; what a refused
// start leaves lets the next one work.
#include "journeys/ProgramDriver.h"

#include "support/FolderTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace journeys {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& file)
{
    return fs::exists(file) ? testsupport::ReadFileBytes(file) : std::string();
}

// The first start of a machine, ended by the person: the data folder holds every store.
void StartAndExit(const Home& home)
{
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.ExitThroughMenu();
    ASSERT_EQ(program.WaitForExit(), 0);
}

// The text under the main instruction of the box with that instruction, once it shows; a
// failure when it never does.
std::string BoxTitled(RunningProgram& program, const std::string& instruction)
{
    std::string content;
    const bool shown = program.WaitUntil("messageBox", [&](const QJsonObject& state) {
        content = state["content"].toString().toStdString();
        return state["visible"].toBool() && state["text"].toString().toStdString() == instruction;
    });
    EXPECT_TRUE(shown) << "no box \"" << instruction << "\"";
    return content;
}

TEST(StartupTroubleJourney, ADamagedMemberStoreEndsTheStartWithCodeOneAndItsReasonInTheLog)
{
    Home home;
    home.MarkSetUp();
    ASSERT_NO_FATAL_FAILURE(StartAndExit(home));
    const fs::path members = home.DataFolder() / "members.db3";
    ASSERT_TRUE(fs::exists(members));
    testsupport::WriteFileBytes(members, std::string(4096, 'Z'));

    RunningProgram program(home);
    const std::string content = BoxTitled(program, "Startup error.");
    EXPECT_EQ(content.find("The application failed to initialize properly: "), 0u) << content;
    EXPECT_NE(content.find(members.string()), std::string::npos) << content;
    program.Click("messageBox/OK");
    EXPECT_EQ(program.WaitForExit(), 1);
    const std::string log = FileText(home.DataFolder() / "log.txt");
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find(members.string() + "\" cannot be read"), std::string::npos) << log;
    ExpectNoCrash(home);
}

// The older version's folder, made by the program itself: a list and the stores it keeps.
void MakeOlderFolder(const fs::path& older)
{
    Home source;
    source.MarkSetUp();
    {
        RunningProgram program(source);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
        MakeMailingList(program, "Old News");
        program.ExitThroughMenu();
        ASSERT_EQ(program.WaitForExit(), 0);
    }
    fs::create_directories(older.parent_path());
    fs::copy(source.DataFolder(), older, fs::copy_options::recursive);
    fs::remove_all(older / "Locks");
}

void SetSchema(const fs::path& older, const std::string& version)
{
    std::string configuration = testsupport::ReadFileBytes(older / "Zoba.cfg");
    const std::size_t at = configuration.find("Version=");
    ASSERT_NE(at, std::string::npos) << configuration;
    configuration.replace(at, configuration.find('\n', at) - at, "Version=" + version);
    testsupport::WriteFileBytes(older / "Zoba.cfg", configuration);
}

// The rows' pages of the member store overwritten: its schema still reads.
void OverwriteMemberPages(const fs::path& older)
{
    std::string bytes = testsupport::ReadFileBytes(older / "members.db3");
    ASSERT_GT(bytes.size(), 4096u);
    bytes.replace(4096, bytes.size() - 4096, bytes.size() - 4096, 'Z');
    testsupport::WriteFileBytes(older / "members.db3", bytes);
}

struct RefusedImport {
    const char* name;
    void (*spoil)(const fs::path& older);
    const char* refusal; // the box that says so
    const char* named;   // what its text names, in the older folder or the data folder
};

// An older folder with a damaged database is refused before anything is copied; one whose data
// the upgrade cannot take (a later version's) is moved in, fails its upgrade and is taken out
// again. Either way the start goes on, and the next one works and offers the import again.
TEST(StartupTroubleJourney, ARefusedImportOfAnOlderFolderLeavesTheNextStartWorkingAndOffersItAgain)
{
    const fs::path made = testsupport::MakeScratchFolder("older") / "3";
    ASSERT_NO_FATAL_FAILURE(MakeOlderFolder(made));
    const RefusedImport cases[] = {
        {"a member store whose pages are overwritten, at an older schema",
         [](const fs::path& older) {
             SetSchema(older, "11");
             OverwriteMemberPages(older);
         },
         "Error while copying. Retry?", "members.db3"},
        {"data of a later version",
         [](const fs::path& older) { SetSchema(older, "99"); },
         "The data of the older version was not imported.", "a later version"},
    };
    for (const RefusedImport& refused : cases) {
        SCOPED_TRACE(refused.name);
        Home home;
        home.MarkSetUp();
        const fs::path older = home.home / ".local/share/Quellan/Pursuivex/3";
        fs::create_directories(older.parent_path());
        fs::copy(made, older, fs::copy_options::recursive);
        ASSERT_NO_FATAL_FAILURE(refused.spoil(older));
        const testsupport::FolderTree olderBefore = testsupport::ReadDataFolderTree(older);
        {
            SCOPED_TRACE("the import is offered, taken and refused, naming why");
            RunningProgram program(home);
            BoxTitled(program, "Import older configuration?");
            program.Click("messageBox/Yes");
            const std::string refusal = BoxTitled(program, refused.refusal);
            EXPECT_NE(refusal.find(refused.named), std::string::npos) << refusal;
            program.Click(std::string(refused.refusal).ends_with("Retry?") ? "messageBox/Cancel"
                                                                           : "messageBox/OK");
            ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
            program.ExitThroughMenu();
            EXPECT_EQ(program.WaitForExit(), 0);
        }
        {
            SCOPED_TRACE("the next start works and offers the import again");
            RunningProgram program(home);
            BoxTitled(program, "Import older configuration?");
            program.Click("messageBox/No");
            ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
            program.ExitThroughMenu();
            EXPECT_EQ(program.WaitForExit(), 0);
        }
        EXPECT_EQ(testsupport::FolderTreeChanges(olderBefore,
                                                 testsupport::ReadDataFolderTree(older)),
                  "")
            << "the older folder stays as it was";
        ExpectNoCrash(home);
    }
}

// Another user's folder where the program would put its socket when the session gives no
// runtime folder: the program passes it over for a folder of its own, whatever the home's length.
TEST(StartupTroubleJourney, ALongHomeWithoutARuntimeFolderStartsWhileAnotherUserHoldsTheTempName)
{
    Home home(100);
    ASSERT_EQ(home.home.string().size(), 100u);
    home.MarkSetUp();
    home.runtimeFolderSet = false;
    const fs::path temporary = home.root / "tmp";
    const fs::path taken = temporary / ("Pursuivo-" + std::to_string(geteuid()));
    fs::create_directories(taken);
    if (geteuid() == 0)
        ASSERT_EQ(chown(taken.c_str(), 4242, 4242), 0);
    else
        ASSERT_EQ(chmod(taken.c_str(), 0777), 0); // as open to another user as this user can make it
    home.environment.push_back("TMPDIR=" + temporary.string());

    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    EXPECT_EQ(RunToEnd(home), 0) << "a second start reaches the first one through its socket: "
                                 << FileText(home.root / "second.log");
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_TRUE(fs::is_empty(taken)) << "nothing is put into another user's folder";
    ExpectNoCrash(home);
}

} // namespace
} // namespace journeys
