// The mailing lists and autoresponders of the data folder ("LISTS.CST" with the member store
// "members.db3" beside it) as the store of the engine context's lists slot. The registry
// registers its builder from the start, so every registry gives its callers the lists.
#pragma once

#include "engine/EngineContext.h"
#include "engine/EngineStore.h"

#include "datalayer/CMailingList.h"

#include <filesystem>

class MailingListsStore : public IEngineStore {
public:
    // Opens "LISTS.CST" in the context's data folder (writable), with the context's template
    // repository for the lists' messages and its change signals for what the lists announce.
    explicit MailingListsStore(EngineContext& context);

    DataLayer::CMailingLists& GetLists() { return lists_; }

    // Closes the table, then the member store; Reopen opens both again on the same files.
    void Close() override;
    void Reopen() override;

private:
    std::filesystem::path path_;
    DataLayer::CMailingLists lists_;
};

// The builder of the lists slot.
EngineStoreBuilder MailingListsBuilder();
