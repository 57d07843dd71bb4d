// One mailbox is one member: an import file holding the spellings of one address makes one member,
// and a broadcast to the list reaches the real SMTP server (aiosmtpd) with one copy in the ASCII
// form. Members stored before such addresses were refused at intake are kept and skipped with a
// reason when sent. (A members file of the older version that holds mailboxes in several
// spellings: OlderMembersFile_test.cpp.)
#include "editors/MembersEditor.h"
#include "fupdaemon/FollowUpInfo.h"
#include "importexport/ImportEditor.h"
#include "importexport/TextFileSources.h"
#include "memberdaemon/MemberValues.h"
#include "utility/runtime/LastError.h"

#include "EngineTestSupport.h"
#include "ListMailSupport.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class OneMailbox : public enginetest::AssembledEngineTest {};

// Hands each record of the run to the members page's presenter, as the Subscribers page does;
// every replace question is declined and counted.
class MembersTarget : public Import::ImportEditorView {
public:
    explicit MembersTarget(MembersEditor& editor) : editor_(editor) {}
    void ShowColumns(const Import::ColumnMap&, const Import::ColumnMap&, bool) override {}
    void BeginImport(int) override { editor_.BeginAddRun(); }
    void ImportRecord(const Import::ColumnMap& record) override
    {
        MemberDaemon::MemberValues member;
        member.email = record.at("Email");
        member.firstName = record.at("First-Name");
        member.modified = true;
        editor_.AddCopy(
            [this](const MemberRowTexts&, const MemberRowTexts&) {
                ++questions;
                return false;
            },
            member);
    }
    void EndImport() override { editor_.EndAddRun(); }
    int questions = 0;

private:
    MembersEditor& editor_;
};

TEST_F(OneMailbox, AnImportOfOneMailboxsSpellingsMakesOneMemberWhomABroadcastSendsOneCopy)
{
    testsupport::LogCapture log;
    const std::string account = AddServerAccount();
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    DataLayer::CMailingList list = enginetest::AddSendingList(registry_, "News", account);
    const std::string older[] = {"jörg@example.test", "kim@\xE2\x84\xAA" "elvin.example"};
    for (const std::string& email : older) {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        list.GetMembers().Insert(member);
    }

    const std::filesystem::path file = testsupport::DataFolder() / "subscribers.csv";
    std::ofstream(file, std::ios::binary)
        << "Email,First-Name\r\n"
           "anna@bücher.example,Anna\r\n"
           "Anna@BÜCHER.example,Anna\r\n"
           "anna@bu\xCC\x88" "cher.example,Anna\r\n"
           "anna@xn--bcher-kva.example,Anna\r\n";
    Import::CsvFileSource source(file);
    Import::ImportEditor importer(source);
    importer.ProposeMapping({"Email", "First-Name"});
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor members(true, followUps, list.GetMembers());
    MembersTarget target(members);
    importer.AttachView(target);
    importer.Import();
    MembersEditor::Progress silent;
    MembersEditor::ActionRecorder unrecorded;
    members.Commit(silent, unrecorded);
    EXPECT_EQ(target.questions, 3);
    EXPECT_EQ(list.GetMembers().GetIds().size(), 3u);

    enginetest::ScheduleBroadcast(registry_, list, account, "Spring");
    Engine& engine = GetEngine();
    engine.Restart(false);
    auto gaveUp = [&log](const std::string& email) {
        return !log.Containing("Giving up sending message").empty() &&
               !log.Containing(" to " + email + ": ").empty();
    };
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return server_->Messages().size() >= 1 && gaveUp(older[0]) && gaveUp(older[1]) &&
               enginetest::AllRecipientsDone(registry_);
    })) << server_->Messages().size();
    engine.StopAll(false);

    ASSERT_EQ(server_->Messages().size(), 1u);
    EXPECT_EQ(server_->Messages()[0].recipients,
              std::vector<std::string>{"anna@xn--bcher-kva.example"});
    for (const std::string& email : older) {
        SCOPED_TRACE(email);
        EXPECT_EQ(list.GetMembers().FindIdsByEmail(email).size(), 1u) << "kept";
        EXPECT_EQ(log.Containing(" to " + email + ": ").size(), 1u);
    }
}

} // namespace
