/*
 * Keeps one lists object for the store's lifetime; closing and reopening act on it in place.
 */
#include "engine/MailingListsStore.h"

#include <memory>

// path_ must stay declared before lists_, whose initialiser reads it.
MailingListsStore::MailingListsStore(EngineContext& context)
    : path_(context.GetDataFolder() / "LISTS.CST"),
      lists_(path_, false, &context.GetTemplateRepository(), &context.GetDataChangeSignals())
{
}

void MailingListsStore::Close()
{
    lists_.Close();
}

void MailingListsStore::Reopen()
{
    lists_.Open(path_);
}

EngineStoreBuilder MailingListsBuilder()
{
    return [](EngineContext& context) { return std::make_unique<MailingListsStore>(context); };
}
