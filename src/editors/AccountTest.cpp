// The test send of the account editor: one message with the values on screen, through a private
// send daemon whose outbox (holding the account's password) lives in a temporary folder of mode
// 0700 that is removed afterwards, whether the test succeeded or not.
#include "editors/EditorException.h"
#include "editors/OutgoingAccountPresets.h"
#include "senddaemon/SendDaemon.h"
#include "senddaemon/SendDaemonEvents.h"
#include "utility/files/TempFolder.h"
#include "utility/files/TempFoldersGuard.h"
#include "utility/files/TempNames.h"
#include "utility/files/TextFile.h"
#include "utility/runtime/LastError.h"

#include <mutex>


namespace {

// Counts the test account's sent messages and keeps the last error of any account.
class MyEventHandler : public SendDaemon::ISendDaemon_SendMessageEvents {
public:
    explicit MyEventHandler(const std::string& accountId) : accountId_(accountId) {}

    // Sends of other accounts are ignored, so only the message under test can make the test
    // succeed.
    void SendDaemon_OnSendComplete(const std::string& accountId, const std::string&,
                                   const std::string&, const std::string&) override
    {
        // The lock lets events arrive on a different thread from the one that reads the result.
        const std::lock_guard lock(mutex_);
        if (accountId == accountId_)
            ++sent_;
    }
    void SendDaemon_OnSendError(const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string& error) override
    {
        const std::lock_guard lock(mutex_);
        lastError_ = error;
    }
    void SendDaemon_OnThreadStart() override {}
    void SendDaemon_OnThreadExit() override {}

    int Sent() const
    {
        const std::lock_guard lock(mutex_);
        return sent_;
    }
    // Answers a copy made under the lock, so a later error event cannot change the text the caller
    // holds.
    std::string LastError() const
    {
        const std::lock_guard lock(mutex_);
        return lastError_;
    }

private:
    const std::string accountId_;
    mutable std::mutex mutex_;
    int sent_ = 0;
    std::string lastError_;
};

// Creates a folder and hands it to the guard, which must outlive its use; a folder that could not
// be made is never registered.
std::filesystem::path NewTempFolder(CTempFoldersGuard& guard)
{
    std::filesystem::path folder;
    // Cleared first so that ThrowLastError reports this call's reason and not a leftover from
    // earlier work.
    ClearLastErrorMessage();
    if (!CreateTempDirNameEx(GetTempFolder(), folder))
        ThrowLastError();
    guard.Add(folder);
    return folder;
}

std::string TestMessage(const std::string& sender, const std::string& recipient,
                        const std::string& accountName)
{
    // The empty line after the subject ends the headers; what follows is the body.
    return "From: " + sender + "\nTo: " + recipient + "\nSubject: [Pursuivo] Test Message. Sent via \""
        + accountName
        + "\".\n\nThis is a test message you requested to be sent in order to test your "
          "configuration.";
}

// Writes the message file, stores the configuration under the test account, queues the folder and
// dispatches until the daemon is idle. Returns normally only when a send of that account was
// counted; otherwise it throws.
void SendThroughTestAccount(const SendDaemonAccountEditor::Config& config, bool acceptAnyCertificate,
                            SendDaemon::CSendDaemon& daemon, const std::string& testId,
                            const std::string& sender, const std::string& recipient,
                            CTempFoldersGuard& guard)
{
    // The message gets a folder of its own, apart from the outbox, because the whole folder is
    // queued below.
    const std::filesystem::path messages = NewTempFolder(guard);
    std::filesystem::path file;
    ClearLastErrorMessage();
    if (!CreateTempFileNameEx(messages, "eml", file)
        || !SaveStringToFileEx(TestMessage(sender, recipient, config.GetDisplayName()), file))
        ThrowLastError();
    // Saved under the test id in the private daemon, so the test uses the values held in the
    // editor.
    config.Save(testId, daemon);
    ClearLastErrorMessage();
    // Written after the configuration, and only when wanted; otherwise the key stays as Save left
    // it.
    if (acceptAnyCertificate && !daemon.SetAccountValue(testId, "AcceptAnyCertificate", "True"))
        ThrowLastError();
    if (!daemon.QueueMessageFile(testId, messages, true))
        ThrowLastError();

    // Registered after queueing but before dispatching, so that it is in place when the queue is
    // worked off.
    MyEventHandler handler(testId);
    if (!daemon.AddEventHandler(&handler))
        ThrowLastError();
    daemon.DispatchUntilIdle(true);
    daemon.RemoveEventHandler(&handler);
    // A completed send outweighs an error: if one attempt reported an error and a later one went
    // through, the test still succeeds.
    if (handler.Sent() > 0)
        return;
    const std::string error = handler.LastError();
    if (error.empty())
        throw EditorException("Server returned an unspecified error.");
    // The hint of the configuration is added only to an error the daemon reported, not to the
    // unspecified one.
    throw EditorException(error + config.GetTestHint());
}

} // namespace

void SendDaemonAccountEditor::Test(const std::string& sender, const std::string& recipient) const
{
    // Declared before the daemon and so destroyed after it: the folders go only once the daemon
    // that works in them is gone.
    CTempFoldersGuard guard;
    SendDaemon::CSendDaemon daemon;
    const std::filesystem::path outbox = NewTempFolder(guard);
    ClearLastErrorMessage();
    if (!daemon.Initialize(outbox))
        ThrowLastError();
    std::string testId;
    if (!daemon.AddAccount(testId))
        ThrowLastError();
    try {
        SendThroughTestAccount(*config_, AcceptsAnyCertificate(), daemon, testId, sender,
                               recipient, guard);
    } catch (...) {
        // The result is ignored here so that the error that ended the test reaches the caller, not
        // one from the cleanup.
        daemon.RemoveAccount(testId);
        throw;
    }
    // After a successful send a failed removal is itself reported as an error.
    ClearLastErrorMessage();
    if (!daemon.RemoveAccount(testId))
        ThrowLastError();
}
