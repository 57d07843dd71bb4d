// The save-to-folder sender behind accounts whose "SendMethod" is empty or "NullMessageSender",
// driven by the send daemon as the engine drives it.
#include "RecordingHandler.h"

#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/MessageFiles.h"
#include "senddaemon/MessageSenderRegistry.h"
#include "senddaemon/NullMessageSender.h"
#include "senddaemon/SendDaemon.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace SendDaemon;
namespace fs = std::filesystem;

namespace {

const std::string kMessage = "From: Ann <ann@example.org>\nTo: bob@example.com\nBCC: eve@example.net\n"
                             "Subject: kept\n\nHello\n.\nBye\n";

std::vector<std::string> EmlContents(const fs::path& folder)
{
    std::vector<std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".eml")
            contents.push_back(testsupport::ReadFileBytes(entry.path()));
    return contents;
}

fs::path MakeAccount(const fs::path& outbox, const std::string& id, const std::string& settings)
{
    fs::create_directories(outbox / id);
    testsupport::WriteFileBytes(outbox / id / "account.cfg", "[Configuration]\n" + settings);
    return outbox / id;
}

} // namespace

TEST(NullMessageSender, IsTheKindOfAnEmptySendMethod)
{
    MessageSenderPtr sender = MessageSenderRegistry::Instance().Create(SendMethodOrDefault(""));
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->GetName(), "NullMessageSender");
    EXPECT_TRUE(sender->IsThreadRunning());
    EXPECT_TRUE(sender->RequestDisconnect());
}

// Three accounts: one saves into its folder, one names a folder that does not exist, one has
// no folder at all. Every message keeps its bytes in the folder and leaves the outbox.
TEST(NullMessageSender, KeepsEachMessageInTheTargetFolderThatExists)
{
    fs::path data = testsupport::MakeScratchFolder("data");
    fs::path outbox = data / "Mail" / "Outbox";
    fs::path target = data / "Saved";
    fs::create_directories(target);
    fs::path missing = data / "NoSuchFolder";
    MakeAccount(outbox, "1", "SendMethod=\nTargetFolder=" + target.string() + "\n");
    MakeAccount(outbox, "2", "SendMethod=NullMessageSender\nTargetFolder=" + missing.string() + "\n");
    MakeAccount(outbox, "3", "SendMethod=NullMessageSender\n");

    CSendDaemon daemon;
    ASSERT_TRUE(daemon.Initialize(outbox));
    testsenders::RecordingHandler handler;
    daemon.AddEventHandler(&handler);
    for (const char* account : {"1", "1", "2", "3"})
        ASSERT_TRUE(daemon.QueueMessage(account, kMessage));
    daemon.DispatchUntilIdle(true);
    daemon.Uninitialize();

    std::map<std::string, std::vector<testsenders::RecordingHandler::Result>> byAccount;
    for (auto& result : handler.Results())
        byAccount[result.account].push_back(result);
    ASSERT_EQ(byAccount["1"].size(), 2u);
    for (const auto& result : byAccount["1"]) {
        EXPECT_TRUE(result.sent) << result.error;
        EXPECT_EQ(result.recipients, "bob@example.com,eve@example.net");
    }
    EXPECT_EQ(EmlContents(target), std::vector<std::string>(2, WithCrLfLineEnds(kMessage)));

    ASSERT_EQ(byAccount["2"].size(), 1u);
    EXPECT_FALSE(byAccount["2"][0].sent);
    EXPECT_EQ(byAccount["2"][0].error, "The target folder \"" + missing.string() + "\" does not exist.");
    EXPECT_FALSE(fs::exists(missing)) << "a folder the user mistyped must not be made";

    ASSERT_EQ(byAccount["3"].size(), 1u);
    EXPECT_TRUE(byAccount["3"][0].sent) << byAccount["3"][0].error;
    daemon.RemoveEventHandler(&handler);
}
