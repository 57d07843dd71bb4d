// A members file put in the place of the running program's by a person: a copy changed by the
// sqlite3 shell while the program committed once too, so that its change counter is the one the
// program remembers, brought back by the program's own restore (a new file) and then by cp over
// the file (the same file). In the copy, one member's row holds another's identity and a third's
// the identity of an address nobody has. Through the assembled engine, the third's request to
// leave and then a bounce for the second, read from the real POP3 server (Dovecot) through the
// list's rules, each take off the row of that member and no other.
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "importexport/backup/DataArchiveBuilders.h"
#include "memberdaemon/MemberRecord.h"
#include "utility/process/ProcessRunner.h"
#include "utility/runtime/LastError.h"

#include "ListMailSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kList = "{0000-LIST-REPLACED}";

std::string At(const std::string& name)
{
    return name + "@example.org";
}

// Bytes 24 to 27 of the file's header.
std::uint32_t ChangeCounter(const fs::path& path)
{
    const std::string header = testsupport::ReadFileBytes(path).substr(24, 4);
    std::uint32_t counter = 0;
    for (char byte : header)
        counter = counter << 8 | static_cast<unsigned char>(byte);
    return counter;
}

ino_t InodeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// The engine is stopped between cycles: the restore has nothing to stop.
class StoppedEngine : public IMainLoop {
public:
    bool Stop() override { return true; }
    bool Start() override { return true; }
    bool IsRunning() override { return false; }
};

// The restore's steps on the engine's stores, as the backup dialog takes them, without its window.
class EngineStores : public IDataArchiveRestoreView {
public:
    void ShowStep(const std::string&) override {}
    void EndStep() override {}
    void ReleaseDataFolder() override { EngineRegistry::Instance().CloseStores(); }
    void ReloadDataFolder() override { EngineRegistry::Instance().ReopenStores(); }
    void UpgradeRestoredData() override {}
};

// The members of one round: the program stores them; in the copy, the borrower's row holds the
// bounced member's identity and the leaver's one of an address nobody has.
struct Round {
    std::string kept;
    std::string bounced;
    std::string borrower;
    std::string leaver;
    std::string added; // the program's one commit while the copy is changed
};

class MembersFileReplaced : public enginetest::ListMailTest {
protected:
    fs::path MembersFile() const { return testsupport::DataFolder() / "members.db3"; }

    void StoreRound(DataLayer::CMailingList& list, const Round& round)
    {
        for (const std::string& name : {round.kept, round.bounced, round.borrower, round.leaver})
            Store(list, name);
    }

    void Store(DataLayer::CMailingList& list, const std::string& name)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(At(name));
        list.GetMembers().Insert(member);
    }

    // What a person does to the copy with the sqlite3 shell, in one commit, while the program
    // commits once: both files then have the same change counter.
    void ChangeWithTheShell(const fs::path& copy, const Round& round)
    {
        ASSERT_EQ(RunProcessAndWait({"sqlite3", copy.string(),
                                     "BEGIN; UPDATE members SET email_key = '" + At(round.bounced) +
                                         "' WHERE email = '" + At(round.borrower) +
                                         "'; UPDATE members SET email_key = 'nobody@example.net' "
                                         "WHERE email = '" +
                                         At(round.leaver) + "'; COMMIT;"}),
                  0);
        ASSERT_EQ(ChangeCounter(copy), ChangeCounter(MembersFile()));
    }

    // The leaver asks first: only a check of every row finds the leaver's own row.
    void LeaveAndBounce(const Round& round)
    {
        const std::string to = "To: " + user_ + "@example.test\r\n";
        server_->Deliver(user_, "From: <" + At(round.leaver) + ">\r\n" + to +
                                    "Subject: unsubscribe\r\nMessage-ID: <leave." + round.leaver +
                                    "@example.org>\r\n\r\nPlease remove me.\r\n");
        std::string bounce = enginetest::BounceReport(to, At(round.bounced));
        bounce.replace(bounce.find("<bounce@"), 8, "<bounce." + round.bounced + "@");
        server_->Deliver(user_, bounce);
    }
};

TEST_F(MembersFileReplaced, ACopyWithTheRememberedCounterIsCheckedAndEachMemberLeavesAlone)
{
    testsupport::LogCapture log;
    DataLayer::CMailingList list = StartEngineWithList(kList, "Replaced");

    // Restored by the program, from an archive a person made of the data folder.
    const Round restored{"ann", "bob", "gus", "hal", "ivy"};
    StoreRound(list, restored);
    const fs::path scratch = testsupport::MakeScratchFolder("restored");
    fs::copy(testsupport::DataFolder(), scratch / "data", fs::copy_options::recursive);
    Store(list, restored.added);
    ChangeWithTheShell(scratch / "data" / "members.db3", restored);
    const fs::path archive = scratch / "by hand.tgz";
    ASSERT_EQ(RunProcessAndWait({"tar", "czf", archive.string(), "--exclude=./Temp",
                                 "--exclude=./Locks", "-C", (scratch / "data").string(), "."}),
              0);
    StoppedEngine engine;
    EngineStores stores;
    ASSERT_TRUE(CDataArchiveRestoreBuilder::Run(archive, testsupport::DataFolder(), engine, stores))
        << GetLastErrorMessage();
    LeaveAndBounce(restored);
    EXPECT_TRUE(RunCycle()) << testing::PrintToString(log.Taken());
    EXPECT_THAT(enginetest::StoredEmails(list), testing::UnorderedElementsAre(At("ann"), At("gus")))
        << testing::PrintToString(log.Taken());

    // Put back over the file with cp: the same file, changed in place.
    const Round putBack{"kim", "lou", "max", "ned", "oz"};
    StoreRound(list, putBack);
    const fs::path copy = testsupport::MakeScratchFolder("put-back") / "members.db3";
    ASSERT_EQ(RunProcessAndWait({"cp", MembersFile().string(), copy.string()}), 0);
    Store(list, putBack.added);
    ChangeWithTheShell(copy, putBack);
    const ino_t inode = InodeOf(MembersFile());
    ASSERT_EQ(RunProcessAndWait({"cp", copy.string(), MembersFile().string()}), 0);
    ASSERT_EQ(InodeOf(MembersFile()), inode);
    LeaveAndBounce(putBack);
    EXPECT_TRUE(RunCycle()) << testing::PrintToString(log.Taken());
    EXPECT_THAT(enginetest::StoredEmails(list),
                testing::UnorderedElementsAre(At("ann"), At("gus"), At("kim"), At("max")))
        << testing::PrintToString(log.Taken());
}

} // namespace
