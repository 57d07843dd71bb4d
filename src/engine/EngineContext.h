// Every store of the data folder, built together in one fixed order and kept together: message
// templates, the change signals, the rules engine's state and its unsubscribe event, tracking
// ids, blocked addresses and banned content, and the stores of the slots (EngineStore.h) around
// them. The registry builds one context on first use and keeps it until exit; closing and
// reopening work on all stores at once (at exit and around backup, restore and upgrade of the
// data folder).
//
// Building either succeeds as a whole or fails with the first store's error, the stores built
// before it destroyed again.
#pragma once

#include "engine/EngineStore.h"
#include "engine/TemplateRepository.h"
#include "engine/UnsubscribeNotification.h"

#include "datalayer/CTrackingIds.h"
#include "memberdaemon/BannedContentStore.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "memberdaemon/DataChangeSignals.h"

#include <any>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class EngineContext;

// What the rules engine keeps from one mail cycle to the next; its keys and values are the rules
// engine's own. Used by the processing stage of the engine thread only.
using RuleEngineState = std::map<std::string, std::any>;

using EngineStoreBuilder = std::function<std::unique_ptr<IEngineStore>(EngineContext&)>;
using EngineStoreBuilders = std::array<EngineStoreBuilder, kEngineStoreSlotCount>;

class EngineContext {
public:
    // Builds every store on the data folder, then starts the slot stores.
    EngineContext(const std::filesystem::path& dataFolder, const EngineStoreBuilders& builders);
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // Closes every store; the objects stay. The first failure ends the run.
    void CloseStores();
    // Opens every store again on the data folder. The first failure ends the run, the stores
    // before it open.
    void ReopenStores();

    const std::filesystem::path& GetDataFolder() const { return dataFolder_; }
    TemplateRepository& GetTemplateRepository() { return templates_; }
    DataChangeSignals& GetDataChangeSignals() { return signals_; }
    RuleEngineState& GetRuleEngineState() { return ruleEngineState_; }
    UnsubscribeNotification& GetUnsubscribeNotification() { return unsubscribed_; }
    DataLayer::CTrackingIds& GetTrackingIds() { return trackingIds_; }
    DataLayer::BlockedAddressMapper& GetBlockedAddresses() { return blockedAddresses_; }
    BannedContentStore& GetBannedContent() { return *bannedContent_; }
    // Null while the slot has no store.
    IEngineStore* GetSlotStore(EngineStoreSlot slot) const;

private:
    using SlotStore = std::unique_ptr<IEngineStore>;
    SlotStore BuildSlot(EngineStoreSlot slot, const EngineStoreBuilders& builders);
    std::filesystem::path PathOf(const char* fileName) const;

    // Members are built in this order (and destroyed in the reverse one).
    std::filesystem::path dataFolder_;
    TemplateRepository templates_;
    DataChangeSignals signals_;
    RuleEngineState ruleEngineState_;
    UnsubscribeNotification unsubscribed_;
    SlotStore mailingLists_;
    SlotStore sendDaemon_;
    SlotStore incomingMailManager_;
    DataLayer::CTrackingIds trackingIds_;
    DataLayer::BlockedAddressMapper blockedAddresses_;
    std::unique_ptr<BannedContentStore> bannedContent_;
    SlotStore outgoingMailQueue_;
    SlotStore jobStore_;
    SlotStore broadcastDispatcher_;
    SlotStore broadcastScheduler_;
};
