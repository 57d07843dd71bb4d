// The job store as the engine runs it, on real files: the job manager over jobs.db3 with a real
// template repository, feeding the engine's outgoing mail queue over a stand-in outbox folder, the
// scheduler's pacing off. The test plays the send daemon: it reports queued messages sent or
// failed (while the file still lies in the queue) and then moves them out of the queue.
#pragma once

#include "engine/OutgoingMailQueue.h"
#include "engine/TemplateRepository.h"
#include "jobdaemon/JobManager.h"

#include "datalayer/PrivateHeaders.h"
#include "mime/MimeHeader.h"
#include "support/FakeOutbox.h"
#include "support/SqliteQuery.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct SchedulerStore {
    explicit SchedulerStore(const std::string& name = "scheduler")
        : SchedulerStore(MakeScratchFolder(name), true)
    {
    }
    // The store in a folder that may hold one already (a restart).
    SchedulerStore(const std::filesystem::path& existingFolder, bool)
        : folder(existingFolder), templates(folder / "messages.db3"),
          outbox(MakeFolder(folder / "Outbox")), queue(outbox),
          manager(std::make_unique<JobDaemon::JobManager>(folder / "jobs.db3", templates, queue)),
          file(folder / "jobs.db3")
    {
        manager->SetSchedulerPacing(std::chrono::milliseconds(0));
    }

    static std::filesystem::path MakeFolder(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path);
        return path;
    }

    JobDaemon::JobManager& Manager() { return *manager; }

    std::string Template(const std::string& subject = "News for $(First-Name)",
                         const std::string& body = "Dear $(Full-Name), $(City).")
    {
        CMessage message;
        message.SetFrom("List <list@example.org>");
        message.SetSubject(subject);
        message.SetBody(body, false);
        return templates.SaveNewTemplate(message);
    }

    // A job through the accounts ("A B"), with `count` recipients m0@... (priority ones first).
    std::unique_ptr<JobDaemon::Job> MakeJob(const std::string& accounts, int count,
                                            int priorityCount = 0,
                                            const std::string& templateUri = "")
    {
        auto job = manager->CreateRegularJob("job", templateUri.empty() ? Template() : templateUri);
        job->SetOutAccountIds(StringList(accounts, " "));
        for (int index = 0; index < count; ++index)
            job->AddRecipient(Address(index), "member " + std::to_string(index), "",
                              index < priorityCount);
        job->Save();
        return job;
    }
    static std::string Address(int index) { return "m" + std::to_string(index) + "@example.org"; }

    // The messages waiting for the account: its queue, then its priority folder.
    std::vector<std::filesystem::path> Queued(const std::string& account)
    {
        auto files = outbox.Files(outbox.Root() / account);
        auto priority = outbox.Files(outbox.Root() / account / ".Priority");
        files.insert(files.end(), priority.begin(), priority.end());
        return files;
    }
    std::vector<std::filesystem::path> Priority(const std::string& account)
    {
        return outbox.Files(outbox.Root() / account / ".Priority");
    }
    static std::int64_t RecipientOf(const std::filesystem::path& message)
    {
        CMimeHeader header;
        header.LoadFromFile(message);
        return std::stoll(header.GetValue(kRecipientIdField));
    }
    std::vector<std::int64_t> QueuedRecipients(const std::string& account)
    {
        std::vector<std::int64_t> ids;
        for (const auto& message : Queued(account))
            ids.push_back(RecipientOf(message));
        return ids;
    }

    // The send daemon's part: the result is reported while the file lies in the queue, then the
    // file leaves it (into `to` when given).
    void Send(const std::string& account, const std::filesystem::path& message,
              const std::filesystem::path& to = {})
    {
        outbox.ReportSent(account, message);
        Remove(message, to);
    }
    void Fail(const std::string& account, const std::filesystem::path& message,
              const std::string& error = "550 No such user", const std::filesystem::path& to = {})
    {
        outbox.ReportFailed(account, message, error);
        Remove(message, to);
    }
    // Into `to` under a name of its own there (outboxes of earlier processes reuse names).
    static void Remove(const std::filesystem::path& message, const std::filesystem::path& to)
    {
        if (to.empty()) {
            std::filesystem::remove(message);
            return;
        }
        std::filesystem::create_directories(to);
        std::filesystem::path target = to / message.filename();
        for (int suffix = 1; std::filesystem::exists(target); ++suffix)
            target = to / (message.stem().string() + "-" + std::to_string(suffix) + ".eml");
        std::filesystem::rename(message, target);
    }
    void SendAll(const std::string& account)
    {
        for (const auto& message : Queued(account))
            Send(account, message);
    }

    // Straight from the file.
    std::vector<std::string> Column(const std::string& sql) { return QueryTexts(file, sql); }
    std::string Text(const std::string& sql)
    {
        auto values = Column(sql);
        return values.empty() ? "<none>" : values.front();
    }
    int Int(const std::string& sql) { return std::stoi(Text(sql)); }
    // "account/line type/retry count" of the recipient.
    std::string Placement(std::int64_t recipientId)
    {
        return Text("SELECT lines.out_account_id || '/' || lines.type || '/' || "
                    "recipients.retry_count FROM recipients JOIN lines ON lines.id = "
                    "recipients.line_id WHERE recipients.id = " +
                    std::to_string(recipientId) + ";");
    }
    std::vector<std::string> Enqueued()
    {
        return Column("SELECT recipient_id FROM enqueued_recipients ORDER BY recipient_id;");
    }
    std::vector<std::int64_t> RecipientIds(std::int64_t jobId)
    {
        std::vector<std::int64_t> ids;
        for (const std::string& id :
             Column("SELECT recipients.id FROM recipients JOIN lines ON lines.id = line_id WHERE "
                    "lines.job_id = " +
                    std::to_string(jobId) + " ORDER BY recipients.id;"))
            ids.push_back(std::stoll(id));
        return ids;
    }

    std::filesystem::path folder;
    TemplateRepository templates;
    FakeOutbox outbox;
    OutgoingMailQueue queue;
    std::unique_ptr<JobDaemon::JobManager> manager;
    SqliteDatabase file;
};

} // namespace testsupport
