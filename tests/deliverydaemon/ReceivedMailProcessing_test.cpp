// The processing stage over a data folder of its own: real lists with rules, members, blocked
// addresses, incoming.db3 with its inbox, and the template repository, with a job store that keeps
// the job store's promises in memory. What the flags of each stored message say after a run, which
// lists see a message, the forward of mail no list acted on, and what an error, an abort or a
// failed commit leaves for the next cycle.
#include "deliverydaemon/ReceivedMailProcessing.h"

#include "FakeJobStore.h"

#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/PopAccountBase.h"

#include "applydaemon/ListHelpers.h"
#include "datalayer/CRuleInMem.h"
#include "datalayer/PrivateHeaders.h"
#include "engine/FolderRegistry.h"
#include "engine/RunFlags.h"
#include "support/LogCapture.h"
#include "support/SqliteQuery.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ReceiveDaemon::Message;
using Texts = std::vector<std::string>;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The fake job store in the registry's job store slot; its next merge can be made to fail.
class JobStoreSlot : public IEngineStore, public deliverytest::FakeJobStore {
public:
    // Close and Reopen do nothing because the jobs are held in memory and must outlast both calls.
    void Close() override {}
    void Reopen() override {}
    void MergeFrom(DeliveryDaemon::IJobStore& other, const Progress& progress) override
    {
        // std::exchange clears the flag while reading it, so exactly one merge fails and the next
        // one goes through. The throw comes before the hook and the real merge, so none of the
        // other store's jobs arrive here.
        if (std::exchange(failNextMerge, false))
            throw std::runtime_error("the job store is full");
        // The hook runs before the jobs are taken over, so a test can look at the other stores at
        // the moment when the mail of a message is not yet in the job store.
        if (onMerge)
            onMerge();
        FakeJobStore::MergeFrom(other, progress);
    }

    bool failNextMerge = false;
    std::function<void()> onMerge;
};

// What the stage reports, one text per call.
class ProgressLog : public ApplyRulesProgressHandler {
public:
    void OnProcessingMessage(const std::string& uid) override { calls.push_back("message " + uid); }
    // Joins the uid and the actions into one text, such as "processed hello | first action |
    // second action". With no actions the text ends after the uid, which is how a test recognises
    // a commit that did nothing. accountIds gains one entry per call, in step with the "processed"
    // texts.
    void OnMessageProcessed(std::int64_t accountId, const std::vector<std::string>& actions,
                            const std::string& uid) override
    {
        std::string text = "processed " + uid;
        accountIds.push_back(accountId);
        for (const std::string& action : actions)
            text += " | " + action;
        calls.push_back(text);
    }
    void OnApplyingList(const std::string& uid) override
    {
        calls.push_back("list " + uid);
        // Called after the text is recorded, so a hook that pauses the run still leaves the "list
        // ..." entry of the list that was starting.
        if (onApplyingList)
            onApplyingList();
    }

    Texts calls;
    std::vector<std::int64_t> accountIds;
    std::function<void()> onApplyingList;
};

// Each test builds accounts, lists and rules through the helpers, puts mail into the inbox with
// Store, runs ProcessNewMessages on registry_ and then reads the outcome back from the stores:
// flags by uid, members by list, forwards from the job store and the template repository.
class ReceivedMailProcessing : public testing::Test, public applytest::ListHelpers {
protected:
    void SetUp() override
    {
        // The stop and pause states are set through free functions and do not belong to registry_,
        // so a new registry does not reset them. A run that started paused would be cancelled.
        SetStopRequested(false);
        Resume();
        RegisterIncomingMailManager(registry_, ReceiveDaemon::CreateAccountByTypeName);
        // Jobs() asks the registry for this slot as a JobStoreSlot, so the factory has to create
        // exactly that type.
        registry_.RegisterStore(EngineStoreSlot::JobStore,
                                [](EngineContext&) { return std::make_unique<JobStoreSlot>(); });
    }
    // Clears a pause even when a test ends early on a failed assertion, so that it cannot cancel
    // the runs of later tests.
    void TearDown() override { Resume(); }

    IncomingMailManager& Manager() { return GetIncomingMailManager(registry_); }
    JobStoreSlot& Jobs() { return registry_.GetStore<JobStoreSlot>(EngineStoreSlot::JobStore); }
    DataLayer::CMailingLists& Lists() { return registry_.GetMailingLists(); }

    // A saved account; nothing here talks to its server.
    ReceiveDaemon::Account& AddAccount(const std::string& address, int mode,
                                       const std::string& forwardList = "")
    {
        std::unique_ptr<ReceiveDaemon::Account> created =
            Manager().GetAccountMapper().CreateAccount("POP3");
        // A cast to a reference throws std::bad_cast if the mapper ever makes another kind of
        // account for "POP3", so the setters below never run on a wrong type.
        auto& account = dynamic_cast<ReceiveDaemon::PopAccountBase&>(*created);
        account.SetEmailAddress(address);
        account.SetHostName("127.0.0.1");
        account.SetLogin("user");
        account.SetPassword("secret");
        account.SetMode(mode);
        account.SetForwardAddressList(forwardList);
        account.Save();
        // The vector takes ownership, while the reference returned below stays valid: it names the
        // account object itself, which does not move when the vector grows.
        accounts_.push_back(std::move(created));
        return account;
    }
    static std::int64_t IdOf(ReceiveDaemon::Account& account)
    {
        return dynamic_cast<ReceiveDaemon::Implementation::AccountImpl&>(account).GetId();
    }

    // An enabled mailing list without rules reading from the account.
    DataLayer::CMailingList AddList(const std::string& name, ReceiveDaemon::Account& account)
    {
        // Append yields the position of the new list, and GetAt turns that into the handle that
        // the tests keep and change later. Lists are added at the end, so the newest one is at
        // GetCount() - 1.
        DataLayer::CMailingList list = Lists().GetAt(Lists().Append(true));
        list.SetName(name);
        list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
        list.SetIntField(DataLayer::ListColumn::enabled, 1);
        // The binding is by account id, so the account must have been saved before a list can read
        // from it.
        list.SetIncomingAccountId(IdOf(account));
        return list;
    }
    // A rule that matches every message; `configure` chooses its actions.
    static void AddRuleTo(const DataLayer::CMailingList& list,
                          const std::function<void(DataLayer::CRuleInMem&)>& configure)
    {
        // No condition is set here, and that is what makes the rule match every message. A
        // configure function that sets one, such as subject words, narrows it.
        DataLayer::CRuleInMem rule;
        rule.SetName("Every message");
        configure(rule);
        AddRule(list, rule);
    }
    static void AddSubscribeRule(const DataLayer::CMailingList& list)
    {
        AddRuleTo(list, [](DataLayer::CRuleInMem& rule) { rule.SetSubscribe(1); });
    }

    // Stores the message as the download would; its uid.
    static std::string Store(ReceiveDaemon::Account& account, const std::string& from,
                             const std::string& subject, std::int32_t flags = 0)
    {
        // The subject doubles as the uid, so "hello" names the same message in the headers, the
        // progress texts and the log. Subjects must therefore differ within an account, or FlagsOf
        // could not tell the messages apart. Flags of 0 mean that the message is still waiting to
        // be processed.
        Message message;
        message.SetMime("From: " + from + "\nTo: " + account.GetEmailAddress() +
                        "\nSubject: " + subject + "\n\nHello.\n");
        message.SetUid(subject);
        message.AssignFlags(flags);
        account.StoreMessage(message);
        return message.GetUid();
    }
    static std::int32_t FlagsOf(ReceiveDaemon::Account& account, const std::string& uid)
    {
        // Reads the message afresh from the inbox, so the result is what the run stored. The uid
        // must exist there, since the found message is dereferenced directly.
        return account.FindMessageByUid(uid)->GetFlags();
    }

    // The template of every job named "Forwarded message", with the job's recipients and
    // accounts, in the order the jobs were made.
    struct Forward {
        CMessage message;
        Texts recipients;
        Texts accountIds;
    };
    // Goes through all jobs made so far, not just those of the last run, so the count grows from
    // run to run. The message is loaded from the template repository through the job's URI, which
    // checks the stored template as well as the job.
    std::vector<Forward> Forwards()
    {
        std::vector<Forward> forwards;
        for (const auto& [id, job] : Jobs().jobs) {
            if (job.name != "Forwarded message")
                continue;
            Forward forward{registry_.GetTemplateRepository().GetTemplateMessage(job.templateUri),
                            {},
                            job.accountIds.Items()};
            for (const deliverytest::FakeRecipient& recipient : job.recipients)
                forward.recipients.push_back(recipient.email);
            forwards.push_back(std::move(forward));
        }
        return forwards;
    }

    // The order of these members matters. registry_ is built from folder_, so the folder comes
    // first, and accounts_ comes after the registry so that the accounts are destroyed before the
    // registry whose manager created them.
    fs::path folder_ = testsupport::MakeScratchFolder("processing");
    FolderRegistry registry_{folder_};
    ProgressLog progress_;
    std::vector<std::unique_ptr<ReceiveDaemon::Account>> accounts_;
};

// The flags of a message that at least one list acted on. A message that went through the stage
// without any list acting has Processed alone.
const std::int32_t kActedOn = Message::Recognised | Message::Processed;

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". Case matters, so callers lower the text first if they want every spelling.
std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(ReceivedMailProcessing, EveryBoundListAppliesAndTheFlagsSayWhatTheListsDid)
{
    ReceiveDaemon::Account& sales = AddAccount("sales@example.test", 3);
    ReceiveDaemon::Account& other = AddAccount("other@example.test", 3);
    ReceiveDaemon::Account& unused = AddAccount("unused@example.test", 3);
    DataLayer::CMailingList joining = AddList("Joining", sales);
    AddSubscribeRule(joining);
    DataLayer::CMailingList disabled = AddList("Disabled", sales);
    disabled.SetIntField(DataLayer::ListColumn::enabled, 0);
    AddRuleTo(disabled, [](DataLayer::CRuleInMem& rule) { rule.SetBlockSender(1); });
    DataLayer::CMailingList unready = AddList("Unready", sales);
    unready.SetIntField(DataLayer::ListColumn::ready, 0);
    AddRuleTo(unready, [](DataLayer::CRuleInMem& rule) { rule.SetBlockSender(1); });
    DataLayer::CMailingList remover = AddList("Remover", sales);
    AddRuleTo(remover, [](DataLayer::CRuleInMem& rule) { rule.SetRemoveFromServer(1); });
    DataLayer::CMailingList elsewhere = AddList("Elsewhere", other);
    AddRuleTo(elsewhere, [](DataLayer::CRuleInMem& rule) { rule.SetBlockSender(1); });

    const std::string done = Store(sales, "old@example.org", "done", Message::Processed);
    const std::string hello = Store(sales, "Ann <ann@example.org>", "hello");
    const std::string stray = Store(unused, "bob@example.org", "stray");

    testsupport::LogCapture log;
    ProcessNewMessages(registry_, &progress_);

    EXPECT_EQ(FlagsOf(sales, done), Message::Processed);
    // The flags of all lists are combined: acting on the message gives kActedOn, and Remover's
    // rule adds RemoveFromServer.
    EXPECT_EQ(FlagsOf(sales, hello), kActedOn | Message::RemoveFromServer);
    EXPECT_EQ(FlagsOf(unused, stray), Message::Processed) << "processed though no list reads it";
    EXPECT_THAT(MemberEmails(joining), ElementsAre("ann@example.org"));
    EXPECT_FALSE(registry_.GetBlockedAddresses().Contains("ann@example.org"))
        << "neither the disabled, the inactive nor another account's list applied";
    // The six are four for "hello" (its start, one for each of the two lists that ran, its end)
    // and two for "stray" (its start and end, with no list between).
    ASSERT_EQ(progress_.calls.size(), 6u) << "nothing for the processed message";
    EXPECT_EQ(progress_.calls[0], "message hello");
    EXPECT_EQ(progress_.calls[1], "list hello");
    EXPECT_EQ(progress_.calls[2], "list hello");
    EXPECT_THAT(progress_.calls[3], HasSubstr("processed hello | "));
    EXPECT_THAT(progress_.calls[3], HasSubstr("ann@example.org"));
    EXPECT_EQ(progress_.calls[4], "message stray");
    EXPECT_EQ(progress_.calls[5], "processed stray") << "a commit without actions";
    EXPECT_EQ(progress_.accountIds, (std::vector<std::int64_t>{IdOf(sales), IdOf(unused)}))
        << "each processed message names its own account";
    for (const char* line :
         {"Processing message \"hello\" from ann@example.org to sales@example.test.",
          "Mailing list \"Joining\" is processing message \"hello\"",
          "Mailing list \"Disabled\" is disabled; ignoring the message.",
          "Mailing list \"Unready\" is not active; ignoring the message.",
          "Mailing list \"Remover\" is processing message \"hello\"",
          "Processing message \"stray\" from bob@example.org to unused@example.test."})
        EXPECT_TRUE(log.Has(line)) << line;
    // The absence checks cover every captured line: the finished message must not be mentioned at
    // all, nor the list that reads from another account.
    for (const std::string& line : log.Taken()) {
        EXPECT_THAT(line, Not(HasSubstr("\"done\""))) << "a processed message is not logged";
        EXPECT_THAT(line, Not(HasSubstr("Elsewhere")));
    }

    // The next run finds nothing left to do.
    progress_.calls.clear();
    // All three messages now carry Processed, so the stage skips them, and Joining does not get
    // its member a second time.
    ProcessNewMessages(registry_, &progress_);
    EXPECT_TRUE(progress_.calls.empty());
    EXPECT_THAT(MemberEmails(joining), ElementsAre("ann@example.org"));
}

// The failing list is added before the working one, so the subscription also shows that the loop
// over the lists goes on after an error.
TEST_F(ReceivedMailProcessing, AnErrorInOneListsRulesIsLoggedAndTheOtherListsStillApply)
{
    ReceiveDaemon::Account& sales = AddAccount("sales@example.test", 3);
    DataLayer::CMailingList broken = AddList("Broken", sales);
    AddRuleTo(broken, [](DataLayer::CRuleInMem& rule) {
        // "(unclosed" opens a group that never ends, which is not a valid regular expression, so
        // the error arises while the rule is evaluated against the message.
        rule.SetUseSubjectWords(1);
        rule.SetSubjectWordsAreRegex(1);
        rule.GetSubjectWords() = {"(unclosed"};
    });
    DataLayer::CMailingList joining = AddList("Joining", sales);
    AddSubscribeRule(joining);
    const std::string uid = Store(sales, "ann@example.org", "hello");

    testsupport::LogCapture log;
    ProcessNewMessages(registry_, &progress_);

    // The message counts as finished although one list failed, because Joining acted on it. It
    // does not come back for the broken list.
    EXPECT_EQ(FlagsOf(sales, uid), kActedOn);
    EXPECT_THAT(MemberEmails(joining), ElementsAre("ann@example.org"));
    bool logged = false;
    // Only the level and the fixed start of the text are compared, as the reason after the colon
    // depends on the regular expression library.
    for (const std::string& line : log.Taken())
        logged = logged ||
                 (line.find("[FATAL]") != std::string::npos &&
                  line.find("Unexpected error processing message (hello): ") != std::string::npos);
    EXPECT_TRUE(logged);
}

// Received mail is outside input: a row of the inbox written without the filter of the store
// (older data) still reaches the rules and the forward without private fields; the forwarded
// copy carries only the return path this program sets.
TEST_F(ReceivedMailProcessing, UnhandledMailIsForwardedWithOnlyTheReturnPathAsPrivateField)
{
    ReceiveDaemon::Account& sales =
        AddAccount("sales@example.test", ReceiveDaemon::Account::ForwardUnrecognised,
                   "Boss <boss@example.org>; nobody-here, , copy@example.org");
    AddList("Quiet", sales); // reads the account, acts on nothing
    DataLayer::CMailingList joining = AddList("Joining", AddAccount("join@example.test", 3));
    AddSubscribeRule(joining);
    AddList("No accounts", AddAccount("none@example.test", 3));
    DataLayer::CMailingList second = AddList("Sender", AddAccount("send@example.test", 3));
    // The ids are split at semicolons and blanks and repeats are dropped, so "7;8 7" becomes 7 and
    // 8. This list reads from another account, which shows that the outgoing accounts of a forward
    // need not come from a list bound to the receiving account.
    second.SetOutgoingAccountIds("7;8 7");

    // Three private fields are hidden here: one in the usual spelling, one in lower case and one
    // in the header of the second body part. A filter that minds case or looks at the top header
    // alone would miss some, and the log line below would not say 3.
    Message smuggled;
    smuggled.SetUid("smuggled");
    smuggled.SetMime("From: eve@example.org\nTo: sales@example.test\nSubject: smuggled\n"
                     "X-Zqk-To-Override: victim@example.org\nx-zqk-return-path-override: "
                     "eve@example.org\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                     "Content-Type: text/plain\n\nHello.\n--b\nContent-Type: text/plain\n"
                     "X-Wq-Attachment-Path: /etc/passwd\n\nsee attached\n--b--\n");
    // Written straight through the inbox mapper, because StoreMessage would filter the private
    // fields before they reached the row.
    Manager().GetAccountMapper().GetInboxMessageMapper().InsertMessage(IdOf(sales), smuggled);

    testsupport::LogCapture log;
    ProcessNewMessages(registry_, &progress_);

    EXPECT_EQ(FlagsOf(sales, "smuggled"), Message::Processed);
    std::vector<Forward> forwards = Forwards();
    ASSERT_EQ(forwards.size(), 2u);
    EXPECT_THAT(forwards[0].recipients, ElementsAre("boss@example.org"));
    EXPECT_THAT(forwards[1].recipients, ElementsAre("copy@example.org"));
    for (const Forward& forward : forwards) {
        EXPECT_THAT(forward.accountIds, ElementsAre("7", "8")) << "the first list naming any";
        EXPECT_EQ(forward.message.GetHeader(kReturnPathOverrideField), "sales@example.test");
        const std::string text = forward.message.GetText();
        std::string lowered = text;
        // std::tolower is undefined for negative values, which a plain char can hold for bytes
        // above 127, hence the cast to unsigned char.
        for (char& c : lowered)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The single hit is the return path field checked above. Any more would mean that a field
        // of the received mail came through, in whatever spelling.
        EXPECT_EQ(CountOf(lowered, "x-zqk-"), 1u) << text;
        EXPECT_EQ(CountOf(lowered, "x-wq-"), 0u) << text;
        // Only the header field of the second part goes; its body must still reach the recipient.
        EXPECT_THAT(text, HasSubstr("see attached")) << text;
    }
    EXPECT_TRUE(log.Has("Removed 3 private header field(s) (X-Zqk-..., X-Wq-...) from the stored "
                        "message with UID smuggled before processing it."));
    EXPECT_TRUE(log.Has("The forward address \"nobody-here\" of incoming mail account "
                        "\"sales@example.test\" is not an e-mail address; no copy goes there."));

    // Mail a list acted on is not forwarded; without a list naming outgoing accounts, a forward
    // gets none.
    AddSubscribeRule(AddList("Joining too", sales));
    // The first message is already Processed and this one is acted on by "Joining too", so the
    // count stays at 2 after the run.
    Store(sales, "ann@example.org", "acted on");
    second.SetOutgoingAccountIds("");
    ProcessNewMessages(registry_, &progress_);
    EXPECT_EQ(Forwards().size(), 2u);
    // The last list is "Joining too". With it disabled only Quiet reads the account, so the next
    // mail is unhandled again and adds two more forwards, 2 + 2 = 4.
    Lists().GetAt(Lists().GetCount() - 1).SetIntField(DataLayer::ListColumn::enabled, 0);
    Store(sales, "ann@example.org", "ignored");
    ProcessNewMessages(registry_, &progress_);
    forwards = Forwards();
    ASSERT_EQ(forwards.size(), 4u);
    EXPECT_TRUE(forwards[3].accountIds.empty());
}

// Our own mail come back (a copy the forward sent to an address in its "CC" once did) is caught
// by the loop guard and never forwarded; a forward goes to the forward addresses alone.
TEST_F(ReceivedMailProcessing, MailTheLoopGuardCaughtIsNotForwardedAndForwardsDropTheirCopies)
{
    ReceiveDaemon::Account& sales = AddAccount(
        "sales@example.test", ReceiveDaemon::Account::ForwardUnrecognised, "boss@example.org");
    // Loop detection is switched on for the one list that reads the account, so the verdict has to
    // travel from that list to the forward step, which comes after the lists.
    AddList("Quiet", sales).SetIntField(DataLayer::ListColumn::loopDetection, 1);
    for (const char* uid : {"question", "came back"}) {
        Message message;
        message.SetUid(uid);
        message.SetMime(std::string("From: ann@example.org\nTo: sales@example.test\n"
                                    "CC: bob@example.org, sales@example.test\nSubject: ") +
                        uid + "\n" +
                        (uid == std::string("came back") ? "X-Loop: sales@example.test\n" : "") +
                        "\nHello.\n");
        sales.StoreMessage(message);
    }

    testsupport::LogCapture log;
    ProcessNewMessages(registry_, &progress_);

    const std::vector<Forward> forwards = Forwards();
    ASSERT_EQ(forwards.size(), 1u);
    EXPECT_EQ(forwards[0].message.GetSubject(), "question");
    EXPECT_THAT(forwards[0].recipients, ElementsAre("boss@example.org"));
    // The original has two addresses in its CC field. Left in the template, they would get copies
    // as well.
    EXPECT_EQ(forwards[0].message.GetHeader("CC"), "");
    EXPECT_EQ(Jobs().jobs.begin()->second.returnPath, "sales@example.test");
    // The looped message is finished too, so it does not return in each cycle.
    EXPECT_EQ(FlagsOf(sales, "came back"), Message::Processed);
    EXPECT_TRUE(log.Has("The message is not forwarded to the forward addresses of incoming mail "
                        "account \"sales@example.test\": it came back in a loop."));
}

TEST_F(ReceivedMailProcessing, AnAbortBetweenListsUndoesTheMessageAndLeavesItForTheNextCycle)
{
    ReceiveDaemon::Account& sales = AddAccount("sales@example.test", 3);
    DataLayer::CMailingList first = AddList("First", sales);
    AddSubscribeRule(first);
    DataLayer::CMailingList second = AddList("Second", sales);
    AddSubscribeRule(second);
    const std::string uid = Store(sales, "ann@example.org", "hello");
    // Pauses as soon as the first list is announced. The run does not notice until it is about to
    // go on to the second list, by which time the first list has done its work and there is
    // something to undo.
    progress_.onApplyingList = [] { Pause(); };

    try {
        ProcessNewMessages(registry_, &progress_);
        ADD_FAILURE() << "no cancel";
    } catch (const CZqkException& error) {
        EXPECT_STREQ(error.what(), "User cancel");
    }
    // There is no second "list hello" and no "processed hello", so the run ended between the lists
    // and nothing was committed.
    EXPECT_EQ(progress_.calls, (Texts{"message hello", "list hello"}));
    EXPECT_EQ(FlagsOf(sales, uid), 0) << "not written back";
    EXPECT_TRUE(MemberEmails(first).empty()) << "the first list's work is undone";

    // Both the pause and the hook have to go, since either would cancel the second run as well.
    Resume();
    progress_.onApplyingList = nullptr;
    ProcessNewMessages(registry_, &progress_);
    EXPECT_EQ(FlagsOf(sales, uid), kActedOn);
    EXPECT_THAT(MemberEmails(first), ElementsAre("ann@example.org"));
    EXPECT_THAT(MemberEmails(second), ElementsAre("ann@example.org"));
}

// A message whose work cannot be committed has it undone and stays as stored; the messages after
// it are processed, and the stage then reports the failure.
TEST_F(ReceivedMailProcessing, AMessageWhoseCommitFailsStaysForTheNextCycle)
{
    ReceiveDaemon::Account& sales = AddAccount("sales@example.test", 3);
    DataLayer::CMailingList joining = AddList("Joining", sales);
    AddSubscribeRule(joining);
    const std::string first = Store(sales, "ann@example.org", "first");
    const std::string second = Store(sales, "bob@example.org", "second");
    // Hits the commit of "first", the message stored first. The flag clears itself there, so
    // "second" is committed normally in the same run.
    Jobs().failNextMerge = true;

    testsupport::LogCapture log;
    // EXPECT_THROW checks only the type, so the inner block compares the text and then rethrows
    // for the outer check.
    EXPECT_THROW(
        {
            try {
                ProcessNewMessages(registry_, &progress_);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "the job store is full");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(FlagsOf(sales, first), 0);
    EXPECT_EQ(FlagsOf(sales, second), kActedOn);
    EXPECT_THAT(MemberEmails(joining), ElementsAre("bob@example.org"));
    EXPECT_TRUE(log.Has("Error processing message (first); it stays in the inbox for the next "
                        "cycle: the job store is full"));

    // Only "first" is still waiting, and merges succeed again. Its sender therefore joins after
    // Bob, which gives the order of the members below.
    ProcessNewMessages(registry_, &progress_);
    EXPECT_EQ(FlagsOf(sales, first), kActedOn);
    EXPECT_THAT(MemberEmails(joining), ElementsAre("bob@example.org", "ann@example.org"));
}

// A kill -9 cuts a message's work short at any moment and nothing undoes it. While its mail goes
// to the job store, nobody else (another connection, another process) may see a member change
// of the message yet: killed there, the message comes again to rules that would find its sender
// a member already, and answer nothing.
TEST_F(ReceivedMailProcessing, TheRulesMemberChangesAreStoredOnlyAfterTheirMail)
{
    ReceiveDaemon::Account& sales = AddAccount("sales@example.test", 3);
    DataLayer::CMailingList joining = AddList("Joining", sales);
    // The rule makes two member changes for one message, adding the sender and then setting the
    // mode, and neither may be visible outside before the mail is stored.
    AddRuleTo(joining, [](DataLayer::CRuleInMem& rule) {
        rule.SetSubscribe(1);
        rule.SetChangeMemberMode(1);
        rule.SetMemberMode(1);
    });
    const std::string uid = Store(sales, "ann@example.org", "join");
    // What another connection to the file reads.
    SqliteDatabase other(Lists().GetMembersDatabasePath());
    // Reads through a connection of its own, which sees only what has been committed to the file.
    // The list's own connection could show the pending change.
    auto storedMembers = [&] {
        return testsupport::QueryTexts(other, "SELECT email FROM members;");
    };
    std::vector<Texts> seenAtMerge;
    Jobs().onMerge = [&] { seenAtMerge.push_back(storedMembers()); };

    ProcessNewMessages(registry_, &progress_);
    // One entry that is itself empty: there was exactly one merge, and at that moment the file
    // held no members.
    EXPECT_THAT(seenAtMerge, ElementsAre(Texts{}));
    EXPECT_THAT(storedMembers(), ElementsAre("ann@example.org"));
    EXPECT_EQ(FlagsOf(sales, uid), kActedOn);
    std::unique_ptr<MemberDaemon::MemberRecord> member =
        joining.GetMembers().LoadByEmail("ann@example.org");
    // ASSERT ends the test here if no record was found, before the pointer is used below.
    ASSERT_NE(member, nullptr);
    // Shows that the rule's second change, the mode, was stored along with the new member.
    EXPECT_FALSE(member->IsActive());
}

} // namespace
