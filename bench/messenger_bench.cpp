// links: pursuivo_deliverydaemon pursuivo_fupdaemon
// One reply, committed, into the job of a template whose main job already holds 0, 5,000 or
// 50,000 recipients: the transaction copies the main job in with its settings only and the
// commit adds just the new recipient, so the time per reply must not grow with the job. Then a
// broadcast to a list of 300,000 members: its recipients chosen alone, and the whole dispatch
// into its job, committed; each with every mailbox in one row, and with one mailbox in a hundred
// in a second row of another spelling (as an older members file may hold them); and the
// follow-up pass of a mail cycle over that list when none of its members is due. Real
// messages.db3, real jobs.db3 through the job mapper, real lists and members.db3; the job store
// glue over the job manager does not exist yet, so a small store over the job mapper stands in
// for it here (settings-only copy, merge that appends the other store's recipients in one
// transaction).
#include "deliverydaemon/BroadcastTarget.h"
#include "deliverydaemon/Messenger.h"
#include "fupdaemon/MailingListInfo.h"
#include "fupdaemon/RunFollowUps.h"

#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "jobdaemon/JobImpl.h"
#include "jobdaemon/JobMapper.h"
#include "jobdaemon/Signals.h"

#include "BenchProcess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

class MapperJob : public DeliveryDaemon::IJob {
public:
    explicit MapperJob(std::unique_ptr<JobDaemon::Job> job) : job_(std::move(job)) {}

    std::int64_t GetId() override { return job_->GetId(); }
    void AddRecipient(const std::string& email, const std::string& name,
                      const std::string& variables, bool priority) override
    {
        job_->AddRecipient(email, name, variables, priority);
    }
    bool ContainsEmail(const std::string& email) override { return job_->ContainsEmail(email); }
    std::vector<std::int64_t> GetRecipientIds() override { return job_->GetRecipientIds(); }
    std::string GetRecipientEmail(std::int64_t id) override
    {
        return job_->GetRecipient(id)->GetEmail();
    }
    CMessage ComposeRecipientMessage(std::int64_t id) override
    {
        return job_->GetRecipient(id)->ComposeMessage();
    }
    std::string GetTemplateUri() override { return job_->GetTemplateUri(); }
    void SetOutAccountIds(const StringList& ids) override { job_->SetOutAccountIds(ids); }
    void SetSourceListGuids(const StringList& guids) override { job_->SetSourceListGuids(guids); }
    void SetName(const std::string& name) override { job_->SetName(name); }
    void SetReturnPath(const std::string& path) override { job_->SetReturnPath(path); }
    void Save() override { job_->Save(); }

    JobDaemon::Job& Wrapped() { return *job_; }

private:
    std::unique_ptr<JobDaemon::Job> job_;
};

class MapperJobStore : public DeliveryDaemon::IJobStore,
                       public DeliveryDaemon::IJobStoreFactory {
public:
    MapperJobStore(const fs::path& folder, JobDaemon::ITemplateSource& templates)
        : mapper_(folder / "jobs.db3", templates, signals_)
    {
    }

    std::unique_ptr<DeliveryDaemon::IJob> FindJobByTemplateUri(const std::string& uri) override
    {
        return Wrap(mapper_.FindJobByTemplateUri(uri));
    }
    std::unique_ptr<DeliveryDaemon::IJob> CreateRegularJob(const std::string& uri) override
    {
        return Wrap(mapper_.CreateRegularJob("", uri));
    }
    std::unique_ptr<DeliveryDaemon::IJob> CreateTemporaryJob(const std::string& uri) override
    {
        return Wrap(mapper_.CreateTemporaryJob("", uri));
    }
    std::unique_ptr<DeliveryDaemon::IJob> CopyJob(DeliveryDaemon::IJob& job) override
    {
        JobDaemon::Job& source = dynamic_cast<MapperJob&>(job).Wrapped();
        source.Save();
        return Wrap(InsertCopy(source));
    }
    void Close() override { mapper_.Close(); }
    void DeleteAll() override { mapper_.DeleteAll(); }
    void MergeFrom(DeliveryDaemon::IJobStore& other, const Progress&) override
    {
        dynamic_cast<MapperJobStore&>(other).mapper_.ForEachJob([this](JobDaemon::Job& source) {
            std::unique_ptr<DeliveryDaemon::IJob> target =
                FindJobByTemplateUri(source.GetTemplateUri());
            if (!target)
                target = Wrap(InsertCopy(source));
            JobDaemon::Job& job = dynamic_cast<MapperJob&>(*target).Wrapped();
            job.SetName(source.GetName());
            job.SetOutAccountIds(source.GetOutAccountIds());
            job.SetSourceListGuids(source.GetSourceListGuids());
            job.SetReturnPath(source.GetReturnPath());
            job.Save();
            JobDaemon::JobMapper::ScopedTransaction transaction(mapper_);
            source.ForEachRecipient([&](JobDaemon::Recipient& recipient) {
                JobDaemon::Recipient copy(-1, job.GetId(), recipient.GetEmail(),
                                          recipient.GetName(), recipient.GetPmVariables(),
                                          recipient.IsSent(), recipient.GetOutAccountId(),
                                          recipient.GetNextRetryTime(),
                                          recipient.GetRetryCount(), recipient.IsPriority(),
                                          &mapper_);
                mapper_.SaveRecipient(true, false, copy);
            });
            transaction.Commit();
        });
    }
    DeliveryDaemon::IJobStoreFactory& GetFactory() override { return *this; }
    std::unique_ptr<DeliveryDaemon::IJobStore>
    Create(const fs::path& folder, DeliveryDaemon::ITemplateStore& templates) override
    {
        return std::make_unique<MapperJobStore>(
            folder, dynamic_cast<JobDaemon::ITemplateSource&>(templates));
    }

private:
    // A job of the same kind and settings as the source, without recipients.
    std::unique_ptr<JobDaemon::Job> InsertCopy(JobDaemon::Job& source)
    {
        const char* type = dynamic_cast<JobDaemon::TemporaryJob*>(&source)
                               ? JobDaemon::TemporaryJob::TypeName
                               : JobDaemon::RegularJob::TypeName;
        return mapper_.FindJob(mapper_.InsertJob(
            type, source.GetName(), source.GetTemplateUri(), source.GetOutAccountIds(),
            source.GetSourceListGuids(), source.GetReturnPath(), source.HasFlags(4)));
    }

    static std::unique_ptr<DeliveryDaemon::IJob> Wrap(std::unique_ptr<JobDaemon::Job> job)
    {
        return job ? std::make_unique<MapperJob>(std::move(job)) : nullptr;
    }

    JobDaemon::Signals signals_;
    JobDaemon::JobMapper mapper_;
};

CMessage Parsed(const char* text)
{
    CMessage message;
    message.Parse(text);
    return message;
}

void BM_ReplyCommittedIntoAJobOf(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / ("messenger_bench_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("PURSUIVO_DATA_DIR", (folder / "data").c_str(), 1);
    {
        TemplateRepository templates(folder / "messages.db3");
        MapperJobStore jobs(folder, templates);
        DataLayer::BlockedAddressMapper blocked(folder / "blocked.db3", nullptr);
        DataLayer::CMailingLists lists(folder / "LISTS.CST", false, &templates, nullptr);
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        const std::string uri = templates.SaveNewTemplate(Parsed("Subject: Hi\n\nHello\n"));
        {
            auto job = jobs.CreateRegularJob(uri);
            for (std::int64_t index = 0; index < state.range(0); ++index)
                job->AddRecipient("member" + std::to_string(index) + "@example.com", "", "",
                                  false);
            job->Save();
        }
        DataLayer::CMessageInMem reply{CMessageTemplate(uri, true, templates)};
        const CMessage incoming = Parsed("From: ann@example.org\nSubject: join\n\nx\n");
        DeliveryDaemon::Messenger messenger(blocked, jobs, templates);
        int count = 0;
        for (auto _ : state) {
            messenger.Reply(incoming, reply, list,
                            "r" + std::to_string(count++) + "@example.org", "", "");
            messenger.Commit();
        }
        state.counters["job size after"] =
            static_cast<double>(jobs.FindJobByTemplateUri(uri)->GetRecipientIds().size());
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_ReplyCommittedIntoAJobOf)->Arg(0)->Arg(5000)->Arg(50000)->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

// A list of `count` members, and `repeatedPerHundred` in each hundred of their mailboxes again in
// a second row of another spelling, stored after all the others.
void FillList(const DataLayer::CMailingList& list, int count, int repeatedPerHundred)
{
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    std::vector<MemberDaemon::MemberRecordPointer> batch;
    auto add = [&](const std::string& email, const std::string& first) {
        auto member = std::make_shared<MemberDaemon::MemberRecord>();
        member->SetEmail(email);
        member->SetFirstName(first);
        member->SetLastName("Member");
        batch.push_back(member);
        if (batch.size() == 1000) {
            members.InsertMany(batch, {});
            batch.clear();
        }
    };
    for (int index = 0; index < count; ++index)
        add("member" + std::to_string(index) + "@example.com", "First" + std::to_string(index));
    for (int index = 0; index < count; ++index) {
        if (index % 100 < repeatedPerHundred)
            add("Member" + std::to_string(index) + "@EXAMPLE.com", "Again");
    }
    members.InsertMany(batch, {});
}

// The lists, templates and jobs of one broadcast case in a folder of their own.
struct BroadcastCase {
    explicit BroadcastCase(benchmark::State& state)
    {
        setenv("PURSUIVO_DATA_DIR", (folder / "data").c_str(), 1);
        FillList(list, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
        target.AddList(list.GetGuid());
    }
    ~BroadcastCase() { lists.Close(); }

    benchprocess::ScratchFolder folder{"messenger-bench"};
    TemplateRepository templates{folder / "messages.db3"};
    DataLayer::CMailingLists lists{folder / "LISTS.CST", false, &templates, nullptr};
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    DeliveryDaemon::BroadcastTarget target;
};

// The broadcast's choice of recipients alone: the members read one by one in id order.
void BM_BroadcastRecipientsOf(benchmark::State& state)
{
    BroadcastCase broadcast(state);
    std::size_t passed = 0;
    for (auto _ : state) {
        passed = 0;
        broadcast.target.AddRecipients(
            broadcast.lists, [](const DataLayer::CMailingList&) {},
            [&passed](const MemberDaemon::MemberRecord&) { ++passed; });
    }
    state.counters["recipients"] = static_cast<double>(passed);
}
BENCHMARK(BM_BroadcastRecipientsOf)->Args({300000, 0})->Args({300000, 1})->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The whole dispatch: each member's variables saved into its recipient, the job written and
// committed into the main job store.
void BM_BroadcastDispatchedToAListOf(benchmark::State& state)
{
    BroadcastCase broadcast(state);
    MapperJobStore jobs(broadcast.folder.Path(), broadcast.templates);
    DataLayer::BlockedAddressMapper blocked(broadcast.folder / "blocked.db3", nullptr);
    std::size_t recipients = 0;
    for (auto _ : state) {
        const std::string uri =
            broadcast.templates.SaveNewTemplate(Parsed("Subject: Hi\n\nHello $(First-Name)\n"));
        DeliveryDaemon::Messenger messenger(blocked, jobs, broadcast.templates);
        messenger.DispatchBroadcast("News", uri, broadcast.target, broadcast.lists,
                                    "list@example.com", StringList("1", " "), {});
        messenger.Commit();
        state.PauseTiming();
        recipients = jobs.FindJobByTemplateUri(uri)->GetRecipientIds().size();
        state.ResumeTiming();
    }
    state.counters["recipients"] = static_cast<double>(recipients);
}
BENCHMARK(BM_BroadcastDispatchedToAListOf)->Args({300000, 0})->Args({300000, 1})->Iterations(1)
    ->Unit(benchmark::kMillisecond);

class NoIncomingAccounts : public ApplyDaemon::IIncomingMailAccountInfo {
public:
    std::string GetAccountAddress(std::int64_t) override { return ""; }
};

// The follow-up pass that every mail cycle makes over the list, when none of its members is due
// (the first follow-up comes a day after subscribing): each member that may still receive one is
// read and found not due. The list is made in one child and each pass runs in another, which
// opens the files itself, so that its processor time (the iteration's time) and its peak memory
// are its own.
void BM_FollowUpPassOverAListOf(benchmark::State& state)
{
    benchprocess::ScratchFolder folder{"followup-bench"};
    setenv("PURSUIVO_DATA_DIR", (folder / "data").c_str(), 1);
    benchprocess::RunInChild([&] {
        TemplateRepository templates(folder / "messages.db3");
        DataLayer::CMailingLists lists(folder / "LISTS.CST", false, &templates, nullptr);
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        FillList(list, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
        std::vector<DataLayer::CFollowUpInMem> followUps(2);
        followUps[0].name = "Welcome";
        followUps[0].delay = 24 * 60;
        followUps[1].name = "Later";
        followUps[1].delay = 24 * 60;
        DataLayer::SaveFollowUpsInMem(followUps, list.GetFollowUps());
        lists.Close();
        return true;
    });
    benchprocess::Run run;
    for (auto _ : state) {
        run = benchprocess::RunInChild([&] {
            TemplateRepository templates(folder / "messages.db3");
            DataLayer::CMailingLists lists(folder / "LISTS.CST", false, &templates, nullptr);
            MapperJobStore jobs(folder.Path(), templates);
            DataLayer::BlockedAddressMapper blocked(folder / "blocked.db3", nullptr);
            NoIncomingAccounts accounts;
            MailingListInfoFactory listInfos(accounts);
            DeliveryDaemon::Messenger messenger(blocked, jobs, templates);
            const bool stopped =
                FupDaemon::RunFollowUps([] { return false; }, listInfos, lists, messenger,
                                        [&messenger] { messenger.Discard(); });
            lists.Close();
            return !stopped;
        });
        state.SetIterationTime(run.cpuSeconds);
    }
    state.counters["peak MB"] = run.peakMegabytes;
}
// 30,000 members: small enough for callgrind to count the pass's instructions.
BENCHMARK(BM_FollowUpPassOverAListOf)
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Args({300000, 0})
    ->Args({300000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
