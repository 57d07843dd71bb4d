// The status view's mail reports against real peers on loopback: the outgoing mail report while
// the assembled engine sends a job to an SMTP server, and the incoming mail report while mail is
// downloaded from Dovecot and the lists' rules go over it.
#include "gui/status/CIncomingMailReportCtrl.h"
#include "gui/status/COutgoingMailReportCtrl.h"

#include "applydaemon/ListHelpers.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CRuleInMem.h"
#include "deliverydaemon/ReceivedMailProcessing.h"
#include "engine/FolderRegistry.h"
#include "engine/MailCycle.h"
#include "engine/RunFlags.h"
#include "integration/EngineTestSupport.h"
#include "integration/PopTestSupport.h"
#include "jobdaemon/JobStore.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/IncomingMailStages.h"
#include "support/FakeOutbox.h"
#include "support/TestSupport.h"
#include "utility/runtime/LastError.h"

#include "ReportTesting.h"

#include <QFont>

namespace {

using reporttest::TickUntil;
// Static initialisation runs the registration, so the environment is known before main starts the
// tests. GoogleTest owns the object from then on, and nothing here may delete it; the variable
// only gives the call a place to stand.
testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new reporttest::QtEnvironment);

class OutgoingReportLive : public enginetest::AssembledEngineTest {};

// Follows one job through the same control from its first appearance to the last message sent.
// Only Tick brings changes into the table, so each stage is awaited before its cells are read.
TEST_F(OutgoingReportLive, CountsFollowTheSendingEngineAndTheSelectionStays)
{
    // Built before the job exists, so the row has to arrive through a later Tick and not through
    // the first load.
    COutgoingMailReportCtrl report(JobDaemon::GetJobManager(registry_),
                                   registry_.GetMailingLists(), &registry_.GetTemplateRepository(),
                                   nullptr, nullptr);
    const std::string account = AddServerAccount();
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    const auto job = enginetest::AddJob(
        registry_, enginetest::AddSendingList(registry_, "News", account), "Issue 1",
        {"ann@example.test", "bob@example.test", "cat@example.test"});
    // Looks the row up by job id on each call, since a refresh may change what the table holds. A
    // missing job gives an empty string, which fails a comparison instead of asking the model for
    // row -1.
    auto cell = [&](int column) {
        const int row = report.Model().FindRow(job->GetId());
        return row < 0 ? QString() : report.Model().index(row, column).data().toString();
    };
    ASSERT_TRUE(TickUntil([&] { report.Tick(); }, [&] { return report.Model().rowCount() == 1; }));
    EXPECT_EQ(cell(OutgoingJobsModel::Lists), "News");
    EXPECT_EQ(cell(OutgoingJobsModel::Subject), "Issue 1");
    // Selected before the engine is restarted, so that the refreshes during sending run over a
    // selected row and could lose it.
    report.SelectJobs({job->GetId()});

    GetEngine().Restart(false);
    ASSERT_TRUE(TickUntil([&] { report.Tick(); },
                          [&] { return cell(OutgoingJobsModel::Sent) == "3"; }));
    EXPECT_EQ(cell(OutgoingJobsModel::Total), "3");
    EXPECT_EQ(cell(OutgoingJobsModel::Progress), "100%");
    EXPECT_EQ(report.GetSelectedJobIds(), std::vector<std::int64_t>{job->GetId()});
    // The server's own count backs the report: three recipients make three messages, the same 3
    // that the Sent and Total cells show.
    EXPECT_EQ(server_->Messages().size(), 3u);
}

// Incoming accounts, lists and an outbox stand-in in a data folder of their own.
class IncomingReportLive : public poptest::DovecotTest, public applytest::ListHelpers {
protected:
    // The members are complete when this body runs, so the stores can be registered on registry_
    // and the outbox folder made before SetUp or a test asks for one.
    IncomingReportLive()
    {
        RegisterIncomingMailManager(registry_, ReceiveDaemon::CreateAccountByTypeName);
        std::filesystem::create_directories(folder_ / "Outbox");
        // The factory reads folder_ through this whenever it is called. folder_ is declared before
        // registry_ and so outlives it.
        registry_.RegisterStore(EngineStoreSlot::SendDaemon, [this](EngineContext&) {
            return std::make_unique<FakeOutbox>(folder_ / "Outbox");
        });
        JobDaemon::RegisterJobStore(registry_);
    }
    void SetUp() override
    {
        DovecotTest::SetUp();
        // A stop or pause left behind by an earlier test in the same process would keep the cycles
        // of this one from doing their work.
        SetStopRequested(false);
        Resume();
    }
    IncomingMailManager& Manager() { return GetIncomingMailManager(registry_); }

    // The reference stays good when a later account makes the vector grow, because only the
    // unique_ptr moves and not the account it points to.
    ReceiveDaemon::Account& AddAccount(const std::string& user)
    {
        accounts_.push_back(poptest::SaveAccount(Manager().GetAccountMapper(), user, user, 0));
        return *accounts_.back();
    }
    // Ties a new list to the account and gives it one rule: the subject word "join" subscribes the
    // sender. Mail for the account that lacks the word leaves the rule without effect.
    void AddJoinList(ReceiveDaemon::Account& account)
    {
        DataLayer::CMailingLists& lists = registry_.GetMailingLists();
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        list.SetName("Join " + account.GetDisplayName());
        list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
        list.SetIntField(DataLayer::ListColumn::enabled, 1);
        list.SetIncomingAccountId(
            dynamic_cast<ReceiveDaemon::Implementation::AccountImpl&>(account).GetId());
        DataLayer::CRuleInMem rule;
        rule.SetName("On join");
        rule.SetUseSubjectWords(1);
        rule.GetSubjectWords() = {"join"};
        rule.SetSubscribe(1);
        AddRule(list, rule);
    }
    // Runs one cycle with just the stages the caller adds, which lets a test look at the report
    // between download and processing. The stages go in before the work is moved into the cycle;
    // afterwards it is no longer usable here.
    void Run(const std::function<void(MailCycleWork&)>& stages)
    {
        MailCycleWork work;
        work.countMailingLists = [](EngineRegistry& registry) {
            return static_cast<std::size_t>(registry.GetMailingLists().GetCount());
        };
        stages(work);
        MailCycle(registry_, std::move(work)).RunEngineCycle(false);
    }
    // Asks the model for the font that a view would paint with. A row without a font of its own
    // yields a default QFont, which counts as not bold.
    static bool IsBold(CIncomingMailReportCtrl& report, int row)
    {
        return report.Model().index(row, 0).data(Qt::FontRole).value<QFont>().bold();
    }

    // The order of these members matters: registry_ is built from folder_, and destruction runs
    // the other way round, accounts first.
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("incoming");
    FolderRegistry registry_{folder_};
    std::vector<std::unique_ptr<ReceiveDaemon::Account>> accounts_;
};

// Download and processing run as two separate cycles, so the state between them, messages fetched
// but not yet handled, can be seen in the table.
TEST_F(IncomingReportLive, DownloadedMessagesAreBoldUntilProcessedThenShowTheirActions)
{
    ReceiveDaemon::Account& account = AddAccount(user_);
    AddJoinList(account);
    server_->Deliver(user_, "From: Ann <ann@example.org>\r\nTo: " + user_ +
                                "@example.test\r\nSubject: join\r\n\r\nHello.\r\n");
    server_->Deliver(user_, "From: bob@example.org\r\nTo: " + user_ +
                                "@example.test\r\nSubject: hello\r\n\r\nHello.\r\n");
    // A second account without a list: its message is downloaded in the same cycle, and only the
    // filter keeps it out of the report.
    const std::string otherUser = poptest::NewUser();
    AddAccount(otherUser);
    server_->Deliver(otherUser, "From: cat@example.org\r\nTo: " + otherUser +
                                    "@example.test\r\nSubject: elsewhere\r\n\r\nHi.\r\n");
    CIncomingMailReportCtrl report(Manager(), nullptr);
    const std::int64_t accountId =
        dynamic_cast<ReceiveDaemon::Implementation::AccountImpl&>(account).GetId();
    report.SetAccountFilter([accountId](std::int64_t id) { return id == accountId; });

    // Three messages come down but two rows are awaited, as the filter lets through only those of
    // the first account. Without a processing stage both stay bold.
    Run([](MailCycleWork& work) { AddIncomingMailStages(work); });
    ASSERT_TRUE(TickUntil([&] { report.Tick(); }, [&] { return report.Model().rowCount() == 2; }));
    EXPECT_TRUE(IsBold(report, 0));
    EXPECT_TRUE(IsBold(report, 1));
    EXPECT_EQ(report.Model().index(0, IncomingMailModel::From).data().toString(),
              "Ann <ann@example.org>");

    // The rules run only in this second cycle. "Subject: join" meets the list's rule, so row 0
    // names Ann's address in its preview, while "Subject: hello" meets none and row 1 shows the
    // text for no actions.
    Run([](MailCycleWork& work) { AddProcessingStage(work); });
    ASSERT_TRUE(TickUntil([&] { report.Tick(); },
                          [&] { return !IsBold(report, 0) && !IsBold(report, 1); }));
    const QString joined = report.Model().index(0, 0).data(IncomingMailModel::PreviewRole).toString();
    EXPECT_TRUE(joined.contains("ann@example.org")) << joined.toStdString();
    EXPECT_EQ(report.Model().index(1, 0).data(IncomingMailModel::PreviewRole).toString(),
              IncomingMailModel::kNoActions);
    EXPECT_EQ(report.Model().rowCount(), 2) << "the other account's message is filtered out";
}

} // namespace
