// The incoming mail manager over a real incoming.db3: its yes-or-no signals with and without
// handlers, the progress handler passing receive and processing reports on, account addresses,
// and its place in the engine registry.
#include "receivedaemon/IncomingMailManager.h"

#include "ReceiveTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace receivetest;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Runs a manager over a scratch folder and listens to what comes out of it. The first two tests
// connect lambdas to its signals, then call those signals directly or through the fixture's
// progress handler, and compare the recorded calls with the expected order and text. The address
// test saves accounts through the manager's mapper and asks for them by id. The registry tests
// leave the fixture aside and let an EngineRegistry supply the manager, which must be registered
// before it is asked for.
class Manager : public testing::Test {
protected:
    fs::path folder_ = testsupport::MakeScratchFolder("incoming");
    // Members are built in the order they are declared: the manager needs the folder, and the
    // handler needs the manager, so the three must stay in this order.
    IncomingMailManager manager_{folder_, CreateTestAccount};
    IncomingMailManager::ProgressHandler handler_{manager_};
};

TEST_F(Manager, YesOrNoSignalsNeedEveryHandlerAndStopAtTheFirstNo)
{
    EXPECT_TRUE(manager_.AccountFilter(7)) << "no handler";
    EXPECT_TRUE(manager_.AccountStarted("Sales")) << "no handler";
    // Without handlers the default differs by signal: filtering and starting an account are
    // allowed, while cancelling is not.
    EXPECT_FALSE(handler_.IsCancelled()) << "no handler";

    Texts asked;
    // Each handler notes its name before it answers, so the list shows who was asked and in what
    // order. The name is copied into the handler because the handler outlives this call.
    auto answer = [&asked](const std::string& name, bool yes) {
        return [&asked, name, yes] {
            asked.push_back(name);
            return yes;
        };
    };
    auto one = manager_.CancelQuery.connect(answer("first", true));
    EXPECT_TRUE(handler_.IsCancelled());
    auto two = manager_.CancelQuery.connect(answer("second", false));
    auto three = manager_.CancelQuery.connect(answer("third", true));
    // Drops the "first" recorded by the check above. The next query then asks "first" (yes) and
    // "second" (no), and never reaches "third".
    asked.clear();
    EXPECT_FALSE(handler_.IsCancelled());
    EXPECT_EQ(asked, (Texts{"first", "second"}));
    two.disconnect();
    EXPECT_TRUE(handler_.IsCancelled());

    std::vector<std::int64_t> filtered;
    manager_.AccountFilter.connect([&filtered](std::int64_t id) {
        filtered.push_back(id);
        return id != 2;
    });
    manager_.AccountStarted.connect([](const std::string& name) { return name != "Stop"; });
    // A later yes must not override an earlier no: for "Stop" the first handler refuses, and the
    // result stays false.
    manager_.AccountStarted.connect([](const std::string&) { return true; });
    EXPECT_TRUE(manager_.AccountFilter(1));
    EXPECT_FALSE(manager_.AccountFilter(2));
    EXPECT_EQ(filtered, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(manager_.AccountStarted("Sales"));
    EXPECT_FALSE(manager_.AccountStarted("Stop"));
}

TEST_F(Manager, ProgressHandlerPassesReportsToTheSignals)
{
    Texts fired;
    manager_.MessageReceiving.connect([&fired](std::int64_t id, const std::string& subject,
                                               const std::string& from, const std::string& to,
                                               const std::string& uid) {
        fired.push_back("receiving " + std::to_string(id) + "|" + subject + "|" + from + "|" + to +
                        "|" + uid);
    });
    manager_.MessageReceived.connect([&fired](const fs::path& file, const std::string& uid) {
        fired.push_back("received " + file.string() + "|" + uid);
    });
    manager_.MessageProcessed.connect([&fired](std::int64_t id, const Texts& actions,
                                               const std::string& uid) {
        std::string text = "processed " + std::to_string(id) + "|" + uid;
        for (const std::string& action : actions)
            text += "|" + action;
        fired.push_back(text);
    });

    // The reports go in through the two interfaces the handler implements, one for the download
    // and one for the rules.
    ReceiveDaemon::Account::ReceiveProgressHandler& receiving = handler_;
    ApplyRulesProgressHandler& processing = handler_;
    receiving.OnMessageHeaders(4, "Hello", "Ann <ann@example.com>", "list@example.org", "UID-1");
    receiving.OnMessageDownloaded("/tmp/in/1.eml", "UID-1");
    // These two reports leave no entry in the list: six calls give four texts.
    processing.OnProcessingMessage("UID-1");
    processing.OnApplyingList("UID-1");
    processing.OnMessageProcessed(4, {"Subscribed ann@example.com", "Sent reply"}, "UID-1");
    // Without actions the text ends after the UID, as "processed 7|UID-2".
    processing.OnMessageProcessed(7, {}, "UID-2");

    EXPECT_EQ(fired,
              (Texts{"receiving 4|Hello|Ann <ann@example.com>|list@example.org|UID-1",
                     "received /tmp/in/1.eml|UID-1",
                     "processed 4|UID-1|Subscribed ann@example.com|Sent reply", "processed 7|UID-2"}));
}

TEST_F(Manager, AccountAddressesByIdAndNoneForAnUnknownId)
{
    auto pop = SavedAccount(manager_.GetAccountMapper(), "Sales");
    TestGmailAccount gmail(manager_.GetAccountMapper());
    gmail.SetDisplayName("Mail");
    gmail.SetLogin("zoe");
    gmail.Save();

    ApplyDaemon::IIncomingMailAccountInfo& info = manager_;
    EXPECT_EQ(info.GetAccountAddress(pop->GetId()), "sales@example.com");
    EXPECT_EQ(info.GetAccountAddress(gmail.GetId()), "zoe@fixed.example");
    // Starts out filled, so the empty text checked below can only come from the call.
    std::string unknown = "not empty";
    EXPECT_NO_THROW(unknown = info.GetAccountAddress(gmail.GetId() + 100));
    EXPECT_EQ(unknown, "");
}

TEST(ManagerInRegistry, BuiltWithTheContextAndClosedAndReopenedWithIt)
{
    // A registry of its own over this test's data folder.
    EngineRegistry registry;
    RegisterIncomingMailManager(registry, CreateTestAccount);

    IncomingMailManager& manager = GetIncomingMailManager(registry);
    EXPECT_EQ(manager.GetAccountMapper().GetPath(), testsupport::DataFolder() / "incoming.db3");
    // The slot must hand out the same object under its interface, not a second manager.
    EXPECT_EQ(&registry.GetStore<ApplyDaemon::IIncomingMailAccountInfo>(
                  EngineStoreSlot::IncomingMailManager),
              &manager);
    // Saved before the stores close, so its address can be asked for again after they reopen.
    auto account = SavedAccount(manager.GetAccountMapper());

    registry.CloseStores();
    registry.ReopenStores();
    // A reference taken before the closing stays good, because reopening keeps the same manager
    // object.
    EXPECT_EQ(&GetIncomingMailManager(registry), &manager);
    EXPECT_EQ(manager.GetAccountAddress(account->GetId()), "sales@example.com");
}

TEST(ManagerInRegistry, AbsentWithoutRegistration)
{
    EngineRegistry registry;
    EXPECT_THROW(GetIncomingMailManager(registry), CZqkException);
}

} // namespace
