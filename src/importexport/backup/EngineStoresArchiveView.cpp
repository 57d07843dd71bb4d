/*
 * Passes the builders' requests straight to the wait window, the engine registry and the upgrade
 * callback. Stores closed by ReleaseDataFolder stay closed until ReloadDataFolder runs.
 */
#include "importexport/backup/EngineStoresArchiveView.h"

#include "engine/EngineRegistry.h"

EngineStoresArchiveView::EngineStoresArchiveView(QWidget* owner, std::function<void()> upgrade)
    : owner_(owner), upgrade_(std::move(upgrade))
{
}

void EngineStoresArchiveView::ShowStep(const std::string& text)
{
    // The new object is built before the old one is destroyed, so steps may follow each other
    // without EndStep.
    step_ = std::make_unique<CWaitProgress>();
    step_->Begin(text, owner_, 0, WaitBarEveryStep);
}

void EngineStoresArchiveView::EndStep()
{
    step_.reset();
}

void EngineStoresArchiveView::ReleaseDataFolder()
{
    EngineRegistry::Instance().CloseStores();
}

void EngineStoresArchiveView::ReloadDataFolder()
{
    EngineRegistry::Instance().ReopenStores();
}

void EngineStoresArchiveView::UpgradeRestoredData()
{
    if (upgrade_)
        upgrade_();
}
