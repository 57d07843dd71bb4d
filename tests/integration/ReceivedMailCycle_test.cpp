// Whole mail cycles against a real POP3 server (Dovecot) on loopback, with the real stores of a
// data folder of their own: incoming.db3, lists with their rules and members, blocked addresses,
// messages.db3 and jobs.db3 behind the job store. Mail is downloaded into the inbox, every list
// bound to its account applies, what a list handled leaves the server by the account's mode,
// mail no list acted on is forwarded without the private fields a sender put in, an abort between
// two lists leaves the message for the next cycle, and a subscription request ends as a new
// member with a confirmation request waiting in a job.
#include "deliverydaemon/ReceivedMailProcessing.h"

#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingAccountWalk.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/IncomingMailStages.h"
#include "receivedaemon/PopAccountBase.h"

#include "applydaemon/BuiltInRules.h"
#include "applydaemon/DefaultConfirmation.h"
#include "applydaemon/LeadSettings.h"
#include "applydaemon/ListHelpers.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CRuleInMem.h"
#include "datalayer/PrivateHeaders.h"
#include "engine/FolderRegistry.h"
#include "engine/MailCycle.h"
#include "engine/RunFlags.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobStore.h"
#include "utility/log/Log.h"
#include "utility/log/LogFile.h"

#include "support/FakeOutbox.h"
#include "support/TestSupport.h"

#include "PopTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ReceiveDaemon::Account;
using ReceiveDaemon::Message;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Texts = std::vector<std::string>;

std::string ReadLog()
{
    return testsupport::ReadFileBytes(GetLogFilePath());
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A data folder of its own with the registry's stores: incoming accounts, lists, and the job
// store over an outbox stand-in (nothing here is sent).
class Site : public applytest::ListHelpers {
public:
    Site()
    {
        RegisterIncomingMailManager(registry_, ReceiveDaemon::CreateAccountByTypeName);
        fs::create_directories(folder_ / "Outbox");
        registry_.RegisterStore(EngineStoreSlot::SendDaemon, [this](EngineContext&) {
            return std::make_unique<FakeOutbox>(folder_ / "Outbox");
        });
        JobDaemon::RegisterJobStore(registry_);
    }

    IncomingMailManager& Manager() { return GetIncomingMailManager(registry_); }
    JobStore& Jobs() { return registry_.GetStore<JobStore>(EngineStoreSlot::JobStore); }
    EngineRegistry& Registry() { return registry_; }
    DataLayer::CMailingLists& Lists() { return registry_.GetMailingLists(); }

    Account& AddAccount(const std::string& user, int mode, const std::string& forwardList = "")
    {
        accounts_.push_back(poptest::SaveAccount(Manager().GetAccountMapper(), user, user, mode));
        Account& account = *accounts_.back();
        account.SetForwardAddressList(forwardList);
        account.Save();
        return account;
    }

    // A mailing list of the given rules reading the account.
    DataLayer::CMailingList AddList(const std::string& name, Account& account)
    {
        DataLayer::CMailingList list = Lists().GetAt(Lists().Append(true));
        list.SetName(name);
        list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
        list.SetIntField(DataLayer::ListColumn::enabled, 1);
        Bind(list, account);
        return list;
    }
    static void Bind(DataLayer::CMailingList& list, Account& account)
    {
        list.SetIncomingAccountId(
            dynamic_cast<ReceiveDaemon::Implementation::AccountImpl&>(account).GetId());
    }
    // A rule acting on messages whose subject has the word.
    static void AddSubjectRule(const DataLayer::CMailingList& list, const std::string& word,
                               const std::function<void(DataLayer::CRuleInMem&)>& action)
    {
        DataLayer::CRuleInMem rule;
        rule.SetName("On " + word);
        rule.SetUseSubjectWords(1);
        rule.GetSubjectWords() = {word};
        action(rule);
        AddRule(list, rule);
    }

    CycleResult RunCycle()
    {
        MailCycleWork work;
        work.countMailingLists = [](EngineRegistry& registry) {
            return static_cast<std::size_t>(registry.GetMailingLists().GetCount());
        };
        AddIncomingMailStages(work);
        AddProcessingStage(work);
        return MailCycle(registry_, std::move(work)).RunEngineCycle(false);
    }

    // "<subject> <flags>" of every message in the inbox.
    Texts Stored()
    {
        Texts stored;
        ForEachIncomingAccount(Manager().GetAccountMapper(), [&](std::int64_t, Account& account) {
            account.ForEachMessage([&](Message& message) {
                stored.push_back(poptest::SubjectOf(message.GetMime()) + " " +
                                 std::to_string(message.GetFlags()));
            });
        });
        return stored;
    }

    // Every job of the store.
    std::vector<std::unique_ptr<JobDaemon::Job>> AllJobs()
    {
        std::vector<std::unique_ptr<JobDaemon::Job>> jobs;
        JobDaemon::JobManager& manager = Jobs().GetManager();
        manager.ForEachJob(
            [&](JobDaemon::Job& job) { jobs.push_back(manager.FindJob(job.GetId())); });
        return jobs;
    }
    static Texts RecipientsOf(JobDaemon::Job& job)
    {
        Texts emails;
        job.ForEachRecipient(
            [&](JobDaemon::Recipient& recipient) { emails.push_back(recipient.GetEmail()); });
        return emails;
    }

private:
    fs::path folder_ = testsupport::MakeScratchFolder("site");
    FolderRegistry registry_{folder_};
    std::vector<std::unique_ptr<Account>> accounts_;
};

class ReceivedMailCycle : public poptest::DovecotTest {
protected:
    void SetUp() override
    {
        DovecotTest::SetUp();
        SetStopRequested(false);
        Resume();
        TrimLogFile(0);
    }
    void TearDown() override
    {
        SetLogLineHook(nullptr);
        SetStopRequested(false);
        Resume();
    }

    Texts SubjectsOnServer(const std::string& user)
    {
        Texts subjects;
        for (const std::string& message : server_->Messages(user))
            subjects.push_back(poptest::SubjectOf(message));
        return subjects;
    }
    void Deliver(const std::string& user, const std::string& from, const std::string& subject,
                 const std::string& extraHeader = "")
    {
        server_->Deliver(user, "From: " + from + "\r\nTo: " + user + "@example.test\r\nSubject: " +
                                   subject + "\r\n" + extraHeader + "\r\nHello.\r\n");
    }
};

TEST_F(ReceivedMailCycle, EveryBoundListAppliesAndTheModeDecidesWhatLeavesTheServer)
{
    Site site;
    const std::string keeperUser = poptest::NewUser();
    Account& sales =
        site.AddAccount(user_, Account::ForwardUnrecognised, "Boss <boss@example.org>");
    Account& keeper = site.AddAccount(keeperUser, Account::KeepRecognised);
    DataLayer::CMailingList joiners = site.AddList("Joiners", sales);
    Site::AddSubjectRule(joiners, "join",
                         [](DataLayer::CRuleInMem& rule) { rule.SetSubscribe(1); });
    DataLayer::CMailingList blockers = site.AddList("Blockers", sales);
    Site::AddSubjectRule(blockers, "spam",
                         [](DataLayer::CRuleInMem& rule) { rule.SetBlockSender(1); });
    DataLayer::CMailingList kept = site.AddList("Kept", keeper);
    Site::AddSubjectRule(kept, "join", [](DataLayer::CRuleInMem& rule) { rule.SetSubscribe(1); });

    Deliver(user_, "Ann <ann@example.org>", "join");
    Deliver(user_, "eve@example.org", "spam");
    server_->Deliver(user_, "From: bob@example.org\r\nTo: " + user_ +
                                "@example.test\r\nSubject: hello\r\n"
                                "X-Zqk-To-Override: victim@example.org\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                                "Content-Type: text/plain\r\n\r\nHello.\r\n--b\r\n"
                                "Content-Type: text/plain\r\nX-Wq-Attachment-Path: /etc/passwd\r\n"
                                "\r\nsee attached\r\n--b--\r\n");
    Deliver(keeperUser, "cat@example.org", "join");
    Deliver(keeperUser, "dan@example.org", "other");

    EXPECT_EQ(site.RunCycle(), CycleResult::Completed) << ReadLog();

    EXPECT_THAT(SubjectsOnServer(user_), IsEmpty()) << "mode 4 keeps nothing";
    EXPECT_THAT(SubjectsOnServer(keeperUser), ElementsAre("join"))
        << "mode 2 keeps what it handled";
    EXPECT_THAT(site.Stored(), IsEmpty()) << "processed mail leaves the inbox";
    EXPECT_THAT(Site::MemberEmails(joiners), ElementsAre("ann@example.org"));
    EXPECT_THAT(Site::MemberEmails(kept), ElementsAre("cat@example.org"));
    EXPECT_TRUE(site.Registry().GetBlockedAddresses().Contains("eve@example.org"));
    const std::string log = ReadLog();
    for (const char* line : {"Mailing list \"Joiners\" is processing message \"join\"",
                             "Mailing list \"Blockers\" is processing message \"join\"",
                             "Mailing list \"Joiners\" is processing message \"hello\"",
                             "Mailing list \"Blockers\" is processing message \"hello\"",
                             "Processing message \"other\" from dan@example.org to "})
        EXPECT_THAT(log, HasSubstr(line));

    // Only the mail no list acted on, on the account that forwards, became a job.
    auto jobs = site.AllJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->GetName(), "Forwarded message");
    EXPECT_THAT(Site::RecipientsOf(*jobs[0]), ElementsAre("boss@example.org"));
    const CMessage forwarded = jobs[0]->GetTemplate();
    EXPECT_EQ(forwarded.GetSubject(), "hello");
    EXPECT_EQ(forwarded.GetHeader(kReturnPathOverrideField), user_ + "@example.test");
    const std::string text = Lowered(forwarded.GetText());
    EXPECT_EQ(text.find("victim"), std::string::npos) << text;
    EXPECT_EQ(text.find("x-wq-"), std::string::npos) << text;
    EXPECT_NE(text.find("see attached"), std::string::npos) << text;

    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    EXPECT_EQ(site.AllJobs().size(), 1u) << "nothing is processed twice";
    EXPECT_THAT(SubjectsOnServer(keeperUser), ElementsAre("join"));
}

// Whatever a sender puts on the wire goes through the lists without failing the cycle; a message
// whose header no parser reads (too many fields) is logged by each list and handled as one no
// list acted on.
TEST_F(ReceivedMailCycle, MalformedMessagesAreProcessedWithoutFailingTheCycle)
{
    std::string manyFields;
    for (int field = 0; field < 10001; ++field)
        manyFields += "X-Field: " + std::to_string(field) + "\r\n";
    const Texts malformed = {
        "no header at all, only a line\r\n",
        "Subject: no body and no line end",
        "Subject without a colon\r\nFrom\r\n\r\nbody\r\n",
        "Subject: =?utf-8?B?////?= \xff\xfe\x80 binary\r\nFrom: <<<@>>>\r\n\r\n\xc3\x28\r\n",
        "Subject: bare line feeds\n\nbody\nmore\n",
        "Content-Type: multipart/mixed; boundary=\"b\"\r\nSubject: open multipart\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\nnever closed",
        "Subject: many fields\r\n" + manyFields + "\r\nbody\r\n",
    };
    Site site;
    Account& sales = site.AddAccount(user_, 0);
    DataLayer::CMailingList joiners = site.AddList("Joiners", sales);
    Site::AddSubjectRule(joiners, "join",
                         [](DataLayer::CRuleInMem& rule) { rule.SetSubscribe(1); });
    site.AddList("Quiet", sales);
    for (const std::string& bytes : malformed)
        server_->Deliver(user_, bytes);

    EXPECT_EQ(site.RunCycle(), CycleResult::Completed) << ReadLog();
    EXPECT_THAT(SubjectsOnServer(user_), IsEmpty()) << ReadLog();
    EXPECT_THAT(site.Stored(), IsEmpty());
    const std::string log = ReadLog();
    const std::string expected = "[FATAL]       Unexpected error processing message (";
    std::size_t fatal = 0;
    for (std::size_t at = log.find("[FATAL]"); at != std::string::npos;
         at = log.find("[FATAL]", at + 1)) {
        EXPECT_EQ(log.compare(at, expected.size(), expected), 0) << log.substr(at, 200);
        ++fatal;
    }
    EXPECT_EQ(fatal, 2u) << "one line for each list that could not read the message";
}

// A pause while the first of two lists applies: the cycle ends with "User cancel", the first
// list's work is undone and the message stays as stored, on the server and in the inbox; the next
// cycle processes it whole.
TEST_F(ReceivedMailCycle, AnAbortBetweenListsLeavesTheMessageForTheNextCycle)
{
    Site site;
    Account& sales = site.AddAccount(user_, 0);
    DataLayer::CMailingList first = site.AddList("First", sales);
    Site::AddSubjectRule(first, "join", [](DataLayer::CRuleInMem& rule) { rule.SetSubscribe(1); });
    DataLayer::CMailingList second = site.AddList("Second", sales);
    Site::AddSubjectRule(second, "join", [](DataLayer::CRuleInMem& rule) { rule.SetSubscribe(1); });
    Deliver(user_, "ann@example.org", "join");
    SetLogLineHook([](std::time_t, const std::string& line) {
        if (line.find("\"First\" is processing message") != std::string::npos)
            Pause();
    });

    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    SetLogLineHook(nullptr);
    const std::string log = ReadLog();
    EXPECT_THAT(log, HasSubstr("[ERROR]       User cancel\n"));
    EXPECT_THAT(log, Not(HasSubstr("\"Second\" is processing message")));
    EXPECT_THAT(site.Stored(), ElementsAre("join 0")) << "not written back";
    EXPECT_THAT(Site::MemberEmails(first), IsEmpty()) << "the first list's work is undone";
    EXPECT_THAT(SubjectsOnServer(user_), ElementsAre("join"));

    Resume();
    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    EXPECT_THAT(Site::MemberEmails(first), ElementsAre("ann@example.org"));
    EXPECT_THAT(Site::MemberEmails(second), ElementsAre("ann@example.org"));
    EXPECT_THAT(SubjectsOnServer(user_), IsEmpty());
    EXPECT_THAT(site.Stored(), IsEmpty());
}

// The road of a subscription request as far as this side goes: one cycle after it is mailed to
// the list's account, the sender is a member waiting for confirmation and the confirmation request
// waits in a job, personalised for the sender, for the sending side.
TEST_F(ReceivedMailCycle, ASubscriptionRequestEndsAsAMemberAndAConfirmationJob)
{
    ASSERT_TRUE(ApplyDaemon::InstallBuiltInRuleSets());
    Site site;
    Account& account = site.AddAccount(user_, Account::kDefaultMode);
    DataLayer::CMailingList list =
        site.Lists().GetAt(DataLayer::CreateMailingList(site.Lists(), DataLayer::kindMailingList));
    list.SetName("Garden News");
    list.SetIntField(DataLayer::ListColumn::enabled, 1);
    Site::Bind(list, account);
    ASSERT_TRUE(ApplyDaemon::SetAddLeadEnabled(true, list));
    ASSERT_TRUE(ApplyDaemon::SetAddLeadConfirmation(true, list));
    Deliver(user_, "Dan Reed <dan@example.org>", "subscribe");

    EXPECT_EQ(site.RunCycle(), CycleResult::Completed) << ReadLog();

    std::unique_ptr<MemberDaemon::MemberRecord> member =
        list.GetMembers().LoadByEmail("dan@example.org");
    ASSERT_NE(member, nullptr) << ReadLog();
    EXPECT_FALSE(member->IsActive()) << "waiting for the confirmation";
    auto jobs = site.AllJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_THAT(Site::RecipientsOf(*jobs[0]), ElementsAre("dan@example.org"));
    const std::int64_t recipientId = jobs[0]->GetRecipientIds().front();
    const CMessage confirmation = jobs[0]->GetRecipient(recipientId)->ComposeMessage();
    EXPECT_EQ(confirmation.GetSubject(), "Please confirm your subscription to Garden News");
    EXPECT_THAT(SubjectsOnServer(user_), ElementsAre("subscribe")) << "the default mode keeps it";

    DataLayer::SetBuiltInRuleSets(nullptr);
    fs::remove(ApplyDaemon::GetDefaultConfirmationPath());
}

} // namespace
