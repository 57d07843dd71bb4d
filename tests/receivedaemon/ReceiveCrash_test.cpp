// A kill -9 while received messages are stored leaves every stored message with its UID known
// and no known UID without its message: the next download neither loses nor repeats one.
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/Message.h"

#include "ReceiveTestSupport.h"

#include "support/KilledChild.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace receivetest;
using ReceiveDaemon::Message;

// In a child process of its own (its own connection to the file): stores received messages under
// the account, marking each read through `markRead` of its UID, one after the other, until it
// dies.
pid_t StartReceivingChild(const std::filesystem::path& folder, std::int64_t accountId,
                          const std::function<void(const std::string& uid)>& afterMark)
{
    return testsupport::StartChild([&folder, accountId, &afterMark] {
        auto store = OpenStore(folder);
        auto account = store->FindAccount(accountId);
        auto& impl = dynamic_cast<AccountImpl&>(*account);
        for (int number = 0;; ++number) {
            Message message;
            std::string uid = std::to_string(getpid()) + "-" + std::to_string(number);
            message.SetMime("Subject: " + uid + "\r\n\r\n" + std::string(4000, 'x') + "\r\n");
            message.SetUid(uid);
            impl.StoreReceivedMessage(message, [&] {
                store->GetUidMapper().AddUid(accountId, uid);
                afterMark(uid);
            });
            testsupport::ReportProgress();
        }
    });
}

std::set<std::string> AsSet(const std::vector<std::string>& texts)
{
    return {texts.begin(), texts.end()};
}

class ReceiveCrash : public testing::Test {
protected:
    void SetUp() override
    {
        auto store = OpenStore(folder_);
        accountId_ = SavedAccount(*store)->GetId();
    }

    // The stored messages and the known UIDs are the same set, and the file is sound.
    void ExpectConsistent(std::size_t* stored = nullptr)
    {
        auto store = OpenStore(folder_);
        EXPECT_EQ(QueryTexts(*store, "PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
        auto messages = AsSet(QueryTexts(*store, "SELECT uid FROM inbox_messages;"));
        auto uids = AsSet(QueryTexts(*store, "SELECT uid FROM uids;"));
        EXPECT_EQ(messages, uids);
        if (stored)
            *stored = messages.size();
    }

    std::filesystem::path folder_ = testsupport::MakeScratchFolder("crash");
    std::int64_t accountId_ = -1;
};

TEST_F(ReceiveCrash, KilledAfterMarkingButBeforeCommitLeavesNeither)
{
    pid_t child = StartReceivingChild(folder_, accountId_,
                                      [](const std::string&) { kill(getpid(), SIGKILL); });
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::size_t stored = 99;
    ExpectConsistent(&stored);
    EXPECT_EQ(stored, 0u);
}

TEST_F(ReceiveCrash, KilledAtRandomMomentsLeavesMessagesAndUidsMatched)
{
    std::mt19937 random(std::random_device{}());
    std::size_t stored = 0;
    for (int round = 0; round < 8; ++round) {
        pid_t child = StartReceivingChild(folder_, accountId_, [](const std::string&) {});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testsupport::KillAtRandom(child, random, 1'000, 40'000))
            << "the child stopped on its own";
        ExpectConsistent(&stored);
    }
    EXPECT_GT(stored, 0u) << "the children stored nothing: the test proved nothing";
}

} // namespace
