// The engine registry over real data folders: the stores it builds (the mailing lists among
// them), one build under concurrent first use, a failed build tried again, closing and reopening,
// and the places of the slot stores in the orders of building, starting, closing and reopening.
#include "engine/EngineRegistry.h"

#include "FolderRegistry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A slot store that writes what happens to it into a shared journal.
class JournalStore : public IEngineStore {
public:
    // The journal is held by reference and even the destructor writes to it, so it must outlive
    // the store.
    JournalStore(std::string name, std::vector<std::string>& journal_)
        : name_(std::move(name)), journal_(journal_)
    {
        Write("build");
    }
    ~JournalStore() override { Write("destroy"); }
    void Start() override { Write("start"); }
    void Close() override { Write("close"); }
    void Reopen() override { Write("reopen"); }

private:
    void Write(const std::string& what) { journal_.push_back(what + " " + name_); }

    std::string name_;
    std::vector<std::string>& journal_;
};

// The returned builder copies the name but only refers to the journal. Each call makes a new
// store, so a second build attempt leaves a second "build" entry.
EngineStoreBuilder JournalBuilder(const std::string& name, std::vector<std::string>& journal)
{
    return
        [name, &journal](EngineContext&) { return std::make_unique<JournalStore>(name, journal); };
}

class Registry : public testing::Test {
protected:
    std::vector<std::string> journal_; // outlives the registry, whose stores write into it
    fs::path folder_ = testsupport::MakeScratchFolder("engine") / "data";
    // Declared after folder_ because its constructor reads that path. Constructing it creates no
    // store yet; the first getter call, or ReopenStores, does that.
    FolderRegistry registry_{folder_};
};

TEST_F(Registry, BuildsTheStoresOfTheDataFolderOnce)
{
    // One getter call builds the whole set: the files checked next belong to several stores, not
    // just to the templates.
    TemplateRepository& templates = registry_.GetTemplateRepository();
    for (const char* file : {"messages.db3", "SMI.DAT", "blocked.db3", "banned.db3"})
        EXPECT_TRUE(fs::exists(folder_ / file)) << file;

    EXPECT_EQ(&registry_.GetTemplateRepository(), &templates);
    // The cast picks the interface part of the repository, so the comparison is between pointers
    // of the same type. The tracking ids must refer to the very repository the registry hands out,
    // not to a second one on the same file.
    EXPECT_EQ(registry_.GetTrackingIds().GetTemplateStore(),
              static_cast<DataLayer::ITemplateStore*>(&templates));
    // The registry passes on the process-wide counter that the free function returns and keeps
    // none of its own.
    EXPECT_EQ(&registry_.GetThreadCounter(), &GetThreadCounter());
    EXPECT_TRUE(registry_.GetRuleEngineState().empty());

    // The handler is connected before Add, so exactly one announcement is expected. It arrives
    // only if the store was built with the same signals object that the registry gives out here.
    int blocked = 0;
    registry_.GetDataChangeSignals().BlockedAddressAdded.connect(
        [&blocked](const std::string&) { ++blocked; });
    registry_.GetBlockedAddresses().Add("spam@example.com");
    EXPECT_EQ(blocked, 1) << "the blocked addresses announce through the context's signals";
    registry_.GetBannedContent().SaveAll({"casino"});
    EXPECT_EQ(registry_.GetBannedContent().LoadAll().size(), 1u);
}

TEST_F(Registry, GivesTheListsOfTheDataFolderWithTheirMembersBeforeTheLaterSlots)
{
    bool listsBuiltFirst = false;
    // This builder is a probe: it runs in the middle of the build, looks for the lists and returns
    // null, which leaves its own slot empty without failing the build. No builder is registered
    // for MailingLists, so the store it finds is one the registry supplies itself.
    registry_.RegisterStore(EngineStoreSlot::SendDaemon, [&](EngineContext& context) {
        listsBuiltFirst = context.GetSlotStore(EngineStoreSlot::MailingLists) != nullptr;
        return std::unique_ptr<IEngineStore>();
    });
    DataLayer::CMailingLists& lists = registry_.GetMailingLists();
    EXPECT_TRUE(listsBuiltFirst) << "the stores after the lists may build on them";
    EXPECT_EQ(&registry_.GetMailingLists(), &lists);
    EXPECT_EQ(lists.GetTemplateStore(),
              static_cast<DataLayer::ITemplateStore*>(&registry_.GetTemplateRepository()));
    EXPECT_EQ(lists.GetMembersDatabasePath(), folder_ / "members.db3");
    EXPECT_EQ(lists.GetSignals(), &registry_.GetDataChangeSignals());

    // Append returns the position of the new list, which GetAt takes.
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    std::vector<std::string> renamed;
    registry_.GetDataChangeSignals().ListRenamed.connect(
        [&renamed](const std::string&, const std::string& name) { renamed.push_back(name); });
    // SetName is expected to raise ListRenamed at once and a single time, with the new name as the
    // second argument.
    list.SetName("News");
    MemberDaemon::MemberRecord member;
    member.SetEmail("ann@example.org");
    list.GetMembers().Insert(member);
    EXPECT_EQ(renamed, std::vector<std::string>{"News"});

    // The reference taken before closing stays in use: closing shuts the table but keeps the store
    // object, and after reopening the same object must give back the name and the member entered
    // above.
    registry_.CloseStores();
    EXPECT_FALSE(lists.GetTable()->IsOpen()) << "closed until reopened";
    registry_.ReopenStores();
    ASSERT_EQ(lists.GetCount(), 1);
    EXPECT_EQ(lists.GetAt(0).GetName(), "News");
    EXPECT_TRUE(lists.GetAt(0).GetMembers().ContainsEmail("ann@example.org"));
}

TEST_F(Registry, TwoThreadsOnAFreshRegistryGetOneContext)
{
    std::atomic<int> builds{0};
    // The builder counts how often the build runs; its null result merely leaves the slot empty.
    // The counter is atomic because a faulty registry could run the builder on both threads at
    // once.
    registry_.RegisterStore(EngineStoreSlot::MailingLists, [&builds](EngineContext&) {
        ++builds;
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // widens the race
        return std::unique_ptr<IEngineStore>();
    });
    // Neither thread passes the latch until both have arrived, so their first calls on the
    // registry fall close together. The two plain pointers need no lock: each is written by one
    // thread and read only after the joins.
    std::latch start(2);
    void* templatesSeen = nullptr;
    void* trackingIdsSeen = nullptr;
    std::thread first([&] {
        start.arrive_and_wait();
        templatesSeen = &registry_.GetTemplateRepository();
    });
    std::thread second([&] {
        start.arrive_and_wait();
        trackingIdsSeen = &registry_.GetTrackingIds();
    });
    first.join();
    second.join();

    EXPECT_EQ(builds, 1);
    EXPECT_EQ(templatesSeen, &registry_.GetTemplateRepository());
    EXPECT_EQ(trackingIdsSeen, &registry_.GetTrackingIds());
}

TEST_F(Registry, AFailedBuildIsTriedAgainFromTheStart)
{
    // The outbox serves as a witness: it is built before the failure is met, so its journal shows
    // what becomes of stores that were already made.
    registry_.RegisterStore(EngineStoreSlot::SendDaemon, JournalBuilder("outbox", journal_));
    fs::create_directories(folder_ / "blocked.db3"); // a folder where the file belongs

    // The call asks for the templates, yet the obstacle lies in the blocked addresses: a failure
    // in one store fails the whole build. The journal has no "start" entry, since starting waits
    // until building is done.
    EXPECT_THROW(registry_.GetTemplateRepository(), std::exception);
    EXPECT_EQ(journal_, (std::vector<std::string>{"build outbox", "destroy outbox"}))
        << "the stores built before the failure are gone again";

    fs::remove(folder_ / "blocked.db3");
    // Cleared so that the next comparison covers the second attempt alone, which must build a new
    // outbox and not reuse the destroyed one.
    journal_.clear();
    EXPECT_NO_THROW(registry_.GetTrackingIds());
    EXPECT_EQ(journal_, (std::vector<std::string>{"build outbox", "start outbox"}));
}

TEST_F(Registry, AStoreThatFailsToStartFailsTheBuild)
{
    // Builds without trouble and throws only when started, which tests the phase after building.
    struct FailingStart : IEngineStore {
        void Start() override { throw std::runtime_error("Failed to initialize SendDaemon: x"); }
        void Close() override {}
        void Reopen() override {}
    };
    int attempts = 0;
    registry_.RegisterStore(EngineStoreSlot::SendDaemon, [&attempts](EngineContext&) {
        ++attempts;
        return std::make_unique<FailingStart>();
    });
    // The second round shows that a failed start leaves nothing half-built behind: the builder
    // runs again, giving two attempts, and the caller gets the same error text instead of an
    // unstarted store.
    for (int call = 0; call < 2; ++call) {
        try {
            registry_.GetBlockedAddresses();
            ADD_FAILURE() << "built despite the failed start";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Failed to initialize SendDaemon: x");
        }
    }
    EXPECT_EQ(attempts, 2);
}

TEST_F(Registry, SlotStoresTakeTheirPlacesInEveryOrder)
{
    // Registered in an order that differs from the expected build order, so the journal can only
    // match if the registry applies its own order.
    const std::pair<EngineStoreSlot, const char*> slots[] = {
        {EngineStoreSlot::BroadcastScheduler, "scheduler"},
        {EngineStoreSlot::MailingLists, "lists"},
        {EngineStoreSlot::JobStore, "jobs"},
        {EngineStoreSlot::SendDaemon, "outbox"},
        {EngineStoreSlot::OutgoingMailQueue, "queue"},
        {EngineStoreSlot::IncomingMailManager, "incoming"},
        {EngineStoreSlot::BroadcastDispatcher, "dispatcher"},
    };
    for (const auto& [slot, name] : slots)
        registry_.RegisterStore(slot, JournalBuilder(name, journal_));

    // Any getter would do here; it is called for the build and the start that it sets off.
    registry_.GetDataChangeSignals();
    registry_.CloseStores();
    registry_.ReopenStores();

    // All seven stores are built before the first one starts, and both phases use the same order.
    // Closing and reopening share another order, with incoming ahead of outbox and scheduler ahead
    // of dispatcher. The queue takes part in neither, which leaves 7 + 7 + 6 + 6 = 26 entries.
    const std::vector<std::string> expected = {
        "build lists",      "build outbox",      "build incoming",  "build queue",
        "build jobs",       "build dispatcher",  "build scheduler", "start lists",
        "start outbox",     "start incoming",    "start queue",     "start jobs",
        "start dispatcher", "start scheduler",   "close lists",     "close incoming",
        "close outbox",     "close jobs",        "close scheduler", "close dispatcher",
        "reopen lists",     "reopen incoming",   "reopen outbox",   "reopen jobs",
        "reopen scheduler", "reopen dispatcher",
    };
    EXPECT_EQ(journal_, expected);
    EXPECT_NO_THROW(registry_.GetStore<JournalStore>(EngineStoreSlot::JobStore));
}

TEST_F(Registry, CloseBeforeAnyUseBuildsNothing)
{
    int builds = 0;
    registry_.RegisterStore(EngineStoreSlot::MailingLists, [&builds](EngineContext&) {
        ++builds;
        return std::unique_ptr<IEngineStore>();
    });
    // Closing must not set off the build as the getters and ReopenStores do, or shutting down an
    // unused registry would create the data files.
    registry_.CloseStores();
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(fs::exists(folder_ / "messages.db3"));
}

TEST_F(Registry, ClosedStoresAreTheSameObjectsAndWorkAgainAfterReopening)
{
    TemplateRepository& templates = registry_.GetTemplateRepository();
    CMessage message;
    message.SetSubject("kept");
    std::string uri = templates.SaveNewTemplate(message);
    DataLayer::CTrackingIds& ids = registry_.GetTrackingIds();
    ids.GetAt(ids.Append(true)).SetField1("4711");
    registry_.GetBlockedAddresses().Add("spam@example.com");

    registry_.CloseStores();
    // A getter called while the stores are closed returns the existing objects and neither
    // rebuilds nor reopens them, as the table check below confirms.
    EXPECT_EQ(&registry_.GetTemplateRepository(), &templates);
    EXPECT_EQ(&registry_.GetTrackingIds(), &ids);
    EXPECT_FALSE(ids.GetTable()->IsOpen()) << "closed until reopened";

    registry_.ReopenStores();
    EXPECT_EQ(templates.GetTemplateSubject(uri), "kept");
    EXPECT_TRUE(ids.Contains("4711"));
    // Added in lower case and asked for in mixed case: the lookup ignores the case of the address.
    EXPECT_TRUE(registry_.GetBlockedAddresses().Contains("SPAM@example.com"));
    // Nothing is compared here; the write just has to get through on the reopened store without
    // throwing.
    registry_.GetBannedContent().SaveAll({"again"});
}

TEST_F(Registry, ReopeningAFreshRegistryBuildsAndOpensOnceMore)
{
    registry_.RegisterStore(EngineStoreSlot::JobStore, JournalBuilder("jobs", journal_));
    // On a registry not yet built this builds and starts the stores and then still reopens them,
    // so a store must cope with Reopen directly after Start, with no Close in between.
    registry_.ReopenStores();
    EXPECT_EQ(journal_, (std::vector<std::string>{"build jobs", "start jobs", "reopen jobs"}));
    EXPECT_TRUE(fs::exists(folder_ / "SMI.DAT"));
}

TEST_F(Registry, SlotsAreFixedOnceBuiltAndEmptyOnesRaise)
{
    // Forces the build, after which a slot can no longer be given a builder. JobStore was left
    // without one, and GetStore reports that by throwing instead of returning a null store.
    registry_.GetTemplateRepository();
    EXPECT_THROW(registry_.RegisterStore(EngineStoreSlot::JobStore, {}), CZqkException);
    EXPECT_THROW(registry_.GetStore<IEngineStore>(EngineStoreSlot::JobStore), CZqkException);
}

TEST(RegistryInstance, IsOneForTheProcessOnItsDataFolder)
{
    // The fixture's registries each have a scratch folder, while this one is shared by the
    // process, so the test reads its path and asks for no store.
    EXPECT_EQ(&EngineRegistry::Instance(), &EngineRegistry::Instance());
    EXPECT_EQ(EngineRegistry::Instance().GetDataFolder(), testsupport::DataFolder());
}

} // namespace
