// A stand-in for the send daemon's outbox on a real folder: one folder per account holding its
// queued ".eml" files, and a ".Priority" folder for the accounts that have one. It counts and
// lists what waits there and lets a test report messages sent or failed, as the send daemon does
// on its sender threads.
#pragma once

#include "engine/EngineStore.h"
#include "engine/OutgoingTransport.h"

#include "support/TestSupport.h"
#include "utility/runtime/LastError.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

class FakeOutbox : public IOutgoingTransport, public IEngineStore {
public:
    explicit FakeOutbox(std::filesystem::path root) : root_(std::move(root)) {}

    void AddAccount(const std::string& id, bool withPriority)
    {
        std::filesystem::create_directories(root_ / id);
        if (withPriority)
            std::filesystem::create_directories(root_ / id / ".Priority");
    }
    // Writes `count` more messages straight into the account's queue.
    void Fill(const std::string& id, int count)
    {
        for (int i = 0; i < count; ++i)
            QueueMessage(id, "Subject: filler\n\nx\n");
    }
    // Takes `count` messages away, as senders do.
    void Drain(const std::string& id, int count)
    {
        for (const auto& file : Files(root_ / id)) {
            if (count-- <= 0)
                break;
            std::filesystem::remove(file);
        }
    }
    std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) const
    {
        std::vector<std::filesystem::path> files;
        if (!std::filesystem::is_directory(folder))
            return files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".eml")
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    const std::filesystem::path& Root() const { return root_; }
    void ReportSent(const std::string& id, const std::filesystem::path& file)
    {
        for (IOutgoingSendEvents* handler : handlers_)
            handler->OnMessageSent(id, file);
    }
    void ReportFailed(const std::string& id, const std::filesystem::path& file,
                      const std::string& error)
    {
        for (IOutgoingSendEvents* handler : handlers_)
            handler->OnMessageFailed(id, file, error);
    }
    std::size_t HandlerCount() const { return handlers_.size(); }

    bool GetAccountIds(std::vector<std::string>& ids) override
    {
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            ids.push_back(entry.path().filename().string());
        std::sort(ids.begin(), ids.end());
        return true;
    }
    bool QueueMessage(const std::string& id, const std::string& text) override
    {
        return Save(root_ / id, text);
    }
    bool QueuePriorityMessage(const std::string& id, const std::string& text) override
    {
        return Save(root_ / id / ".Priority", text);
    }
    bool GetQueuedMessageCount(const std::string& id, std::size_t& count) override
    {
        if (!std::filesystem::is_directory(root_ / id))
            return false;
        count = Files(root_ / id).size();
        return true;
    }
    bool ForEachQueuedMessageFile(const std::string& id, const FileVisitor& visitor) override
    {
        if (!std::filesystem::is_directory(root_ / id / ".Priority")) {
            SetLastErrorText("The folder \".Priority\" of account " + id + " cannot be opened.");
            return false;
        }
        for (const auto& file : Files(root_ / id))
            visitor(file);
        for (const auto& file : Files(root_ / id / ".Priority"))
            visitor(file);
        return true;
    }
    void AddSendEventHandler(IOutgoingSendEvents& handler) override
    {
        handlers_.push_back(&handler);
    }
    void RemoveSendEventHandler(IOutgoingSendEvents& handler) override
    {
        handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), &handler), handlers_.end());
    }
    void Close() override {}
    void Reopen() override {}

private:
    // A name no file of the folder has, so an outbox left by an earlier object (a process that
    // was killed) keeps its messages; the file appears whole or not at all, as the send daemon's.
    bool Save(const std::filesystem::path& folder, const std::string& text)
    {
        if (!std::filesystem::is_directory(folder))
            return false;
        std::filesystem::path file;
        do
            file = folder / (std::to_string(++saved_) + ".eml");
        while (std::filesystem::exists(file));
        std::filesystem::path part = file;
        part += ".part";
        testsupport::WriteFileBytes(part, text);
        std::filesystem::rename(part, file);
        return true;
    }

    std::filesystem::path root_;
    std::vector<IOutgoingSendEvents*> handlers_;
    int saved_ = 100000; // names sort in the order written
};
