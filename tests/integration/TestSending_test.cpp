// Test sending end to end on loopback: the address asked in the "Send Preview" dialog, the member
// checks of the list (and of the list sheet's unsaved members), and each test a one-recipient job
// "Test message" that the engine's send-only run delivers to a real SMTP server (aiosmtpd), its
// merge and tracked-link fields filled for that member.
#include "clicktracking/LinkTrackingVariables.h"
#include "clicktracking/TrackingAddress.h"
#include "datalayer/MergeVariables.h"
#include "memberdaemon/MemberRecord.h"
#include "messageeditor/BroadcastEditorWindows.h"
#include "messageeditor/TestSending.h"
#include "utility/address/EmailAddress.h"
#include "utility/runtime/MessageBox.h"

#include "EngineTestSupport.h"
#include "support/SqliteScript.h"

#include "../controls/QtTestApplication.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <deque>

namespace {

namespace fs = std::filesystem;

struct TestBoxes {
    static inline std::vector<std::string> titles, contents;
    static inline std::deque<int> answers;
    static int Record(MessageBoxRequest& request)
    {
        titles.push_back(request.mainInstruction);
        contents.push_back(request.content);
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

fs::path JobsFile()
{
    return EngineRegistry::Instance().GetDataFolder() / "jobs.db3";
}

// The names of the jobs of jobs.db3 newer than `afterId`, read past the store.
std::vector<std::string> StoredJobs(std::int64_t afterId = 0)
{
    return testsupport::ReadColumn(JobsFile(), "SELECT name FROM jobs WHERE id > " +
                                                   std::to_string(afterId) + " ORDER BY id;");
}

std::int64_t LastJobId()
{
    const std::vector<std::string> last =
        testsupport::ReadColumn(JobsFile(), "SELECT coalesce(max(id), 0) FROM jobs;");
    return last.empty() ? 0 : std::stoll(last[0]);
}

class TestSending : public enginetest::AssembledEngineTest {
protected:
    void SetUp() override
    {
        AssembledEngineTest::SetUp();
        if (IsSkipped())
            return;
        const std::string account = AddServerAccount();
        ASSERT_FALSE(account.empty());
        tea_ = enginetest::AddSendingList(registry_, "Tea", account);
        AddMember("ann@example.test", "Ann", "Lee", true);
        AddMember("bob@example.test", "Bob", "Stone", false);
        LinkTracker::InstallLinkTracking();
        SetSettingString("https://t.example/track.php", LinkTracker::kServiceAddressSetting);
        LinkTracker::CLink shop("shop", "https://shop.example/", 0, 0);
        shop.SetRemoteId("ab12");
        LinkTracker::CLinkCollection links;
        links.AddLink(shop);
        links.Save(GetLinkTrackerFilePath());
        TestBoxes::titles.clear();
        TestBoxes::contents.clear();
        TestBoxes::answers.clear();
        SetMessageBoxHook(&TestBoxes::Record);
        GetEngine().Restart(false);
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        SetTrackingLinkLoader({});
        fs::remove(GetLinkTrackerFilePath());
        AssembledEngineTest::TearDown();
    }

    void AddMember(const std::string& email, const std::string& first, const std::string& last,
                   bool active)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetFirstName(first);
        member.SetLastName(last);
        member.SetActive(active);
        tea_->GetMembers().Insert(member);
    }

    // Fills the "Send Preview" dialog that opens next with the text and sends it. A dialog that
    // stays open, its address refused, is then cancelled; keptAfterRefusal_ holds its text.
    void AnswerTestDialog(const std::string& text)
    {
        keptAfterRefusal_.clear();
        QTimer::singleShot(0, [this, text] {
            auto* dialog = dynamic_cast<CTestRecipientDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* sendNow =
                dialog->findChild<QCheckBox*>(CTestRecipientDialog::sendImmediatelyName);
            ASSERT_NE(sendNow, nullptr);
            EXPECT_TRUE(sendNow->isChecked());
            EXPECT_FALSE(sendNow->isEnabled());
            auto* address = dialog->findChild<QLineEdit*>(CTestRecipientDialog::addressName);
            address->setText(QString::fromStdString(text));
            dialog->findChild<QPushButton*>(CTestRecipientDialog::sendName)->click();
            if (dialog->isVisible()) {
                keptAfterRefusal_ = address->text().toStdString();
                dialog->findChild<QPushButton*>(CTestRecipientDialog::cancelName)->click();
            }
        });
    }

    static CMessage Message(const std::string& subject)
    {
        CMessage message;
        message.SetFrom("tea@example.test");
        message.SetSubject(subject);
        message.SetBody("Dear $(Full-Name) of $(List-Name): $(LINK: shop)", false);
        return message;
    }

    // The messages that arrived, once there are `count` of them (or after the wait).
    std::vector<testsupport::ReceivedSmtpMessage> Arrived(std::size_t count)
    {
        enginetest::WaitUntil([&] { return server_->Messages().size() >= count; },
                              std::chrono::seconds(120));
        return server_->Messages();
    }

    static std::string BodyOf(const testsupport::ReceivedSmtpMessage& received)
    {
        CMessage message;
        message.Parse(received.content);
        return message.GetPlainText();
    }

    // A broadcast test to an active member while the engine runs, then a cancelled one.
    void SendBroadcastTests()
    {
        {
            TestRecipientPrompt prompt(nullptr, MakeEngineTestSendingServices(registry_));
            AnswerTestDialog("Ann Lee <ann@example.test>");
            ASSERT_TRUE(prompt.Ask(0));
            EXPECT_EQ(prompt.GetAddress(), "ann@example.test");
            prompt.SendBroadcastTest(*tea_, Message("News"));
            prompt.Finish();
        }
        EXPECT_TRUE(TestBoxes::titles.empty()) << "an active member is not asked about";
        // The engine runs: Finish's send-only run delivers the test.
        const std::vector<testsupport::ReceivedSmtpMessage> received = Arrived(1);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].recipients, std::vector<std::string>{"ann@example.test"});
        EXPECT_NE(
            BodyOf(received[0]).find("Dear Ann Lee of Tea: https://t.example/track.php?i=ab12"),
            std::string::npos)
            << BodyOf(received[0]);

        // A cancelled dialog ends the command with nothing asked and nothing sent.
        TestRecipientPrompt cancelled(nullptr, MakeEngineTestSendingServices(registry_));
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        const std::int64_t jobsBeforeCancel = [] {
            // The send-only run delivering the test may be committing to jobs.db3 right now.
            testsupport::CommitUnderway commit(JobsFile());
            return LastJobId();
        }();
        EXPECT_FALSE(cancelled.Ask(0));
        EXPECT_TRUE(StoredJobs(jobsBeforeCancel).empty());
    }

    // Follow-up tests command by command, the engine stopped while each is queued.
    void SendFollowUpTestCommands()
    {
        const std::vector<CMessage> followUps = {Message("Step 1"), Message("Step 2"),
                                                 Message("Step 3")};
        struct Command {
            std::string typed;
            std::deque<int> answers;
            std::vector<std::string> questions;
            std::string firstText;
            std::size_t sent;
            bool refused = false; // the dialog stayed open with the address
        };
        const std::string inactive = "Send to inactive subscriber?";
        const Command commands[] = {
            // One Yes holds for the rest of the command.
            {"Bob Stone <bob@example.test>",
             {IDYES},
             {inactive},
             "This subscriber: bob@example.test is not active; unless this is one of email "
             "addresses "
             "you own, this may mean that the subscription is still unconfirmed (double opt-in).",
             3},
            // No skips that follow-up only; the next one asks again.
            {"bob@example.test", {IDNO, IDYES}, {inactive, inactive}, "", 2},
            // A stranger is refused once, in the dialog, which keeps the address; nothing is
            // queued.
            {"zed@example.test",
             {},
             {"No such address."},
             "The email address is not on the list: Tea.",
             0,
             true},
            {"new@example.test", {}, {}, "", 3},
        };
        std::size_t total = server_->Messages().size();
        for (const Command& command : commands) {
            SCOPED_TRACE(command.typed);
            TestBoxes::titles.clear();
            TestBoxes::contents.clear();
            TestBoxes::answers = command.answers;
            // Stopped, the engine leaves the queued tests where the test can count them.
            GetEngine().StopAll(false);
            const std::int64_t lastJob = LastJobId();
            AnswerTestDialog(command.typed);
            SendEngineFollowUpTests(nullptr, *tea_, followUps, lookup_);
            EXPECT_EQ(TestBoxes::titles, command.questions);
            EXPECT_EQ(keptAfterRefusal_, command.refused ? command.typed : "");
            if (!command.firstText.empty() && !TestBoxes::contents.empty()) {
                EXPECT_EQ(TestBoxes::contents[0], command.firstText);
            }
            EXPECT_EQ(StoredJobs(lastJob), std::vector<std::string>(command.sent, "Test message"));
            GetEngine().Restart(false);
            GetEngine().RunNow(true);
            total += command.sent;
            const std::vector<testsupport::ReceivedSmtpMessage> received = Arrived(total);
            ASSERT_EQ(received.size(), total);
            for (std::size_t i = total - command.sent; i < total; ++i) {
                ASSERT_EQ(received[i].recipients.size(), 1u);
                EXPECT_EQ(received[i].recipients[0], EmailAddress(command.typed).GetAddress());
                const std::string body = BodyOf(received[i]);
                EXPECT_NE(body.find(" of Tea: https://t.example/track.php?i=ab12"),
                          std::string::npos)
                    << body;
            }
        }
        EXPECT_NE(BodyOf(server_->Messages().back()).find("Dear Nia New of Tea"), std::string::npos)
            << "the unsaved member's own fields";
        EXPECT_NE(BodyOf(server_->Messages().at(1)).find("Dear Bob Stone of Tea"),
                  std::string::npos);
    }

    QApplication& application_ = TestApplication();
    std::optional<DataLayer::CMailingList> tea_;
    std::string keptAfterRefusal_;
    // The list sheet's members: the stored ones and one added and not yet saved.
    TestMemberLookup lookup_ = [this](const std::string& email) {
        std::shared_ptr<MemberDaemon::MemberRecord> member = tea_->GetMembers().LoadByEmail(email);
        if (!member && email == "new@example.test") {
            member = std::make_shared<MemberDaemon::MemberRecord>();
            member->SetEmail(email);
            member->SetFirstName("Nia");
            member->SetLastName("New");
            member->SetActive(true);
        }
        return member;
    };
};

// One test: the engine is assembled once per process.
TEST_F(TestSending, TestsAskForMembersAndArriveFilledIn)
{
    SendBroadcastTests();
    SendFollowUpTestCommands();
}

} // namespace
