/*
 * Builds the option pages over one shared set of hooks and runs their common OK step. OK validates
 * first and then lets the pages store one after another, so a refusal on one page keeps the others
 * from writing. A wizard run from the sheet changes settings behind the pages, which is why
 * Reconfigure loads them again.
 */
#include "gui/options/OptionsDialog.h"

#include "engine/DialUpHelper.h"
#include "gui/options/BannedContentProp.h"
#include "gui/options/BlockedProp.h"
#include "gui/options/ConnectionProp.h"
#include "gui/options/GeneralProp.h"
#include "gui/options/ServiceProp.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

// The pages copy from hooks_, not from the moved-from parameter, so hooks_ must stay declared
// before them. Without a wizard hook the last page gets an empty function instead of a call to
// Reconfigure.
COptionsDialog::COptionsDialog(QWidget* parent, int startPage, OptionsHooks hooks,
                               DataLayer::BlockedAddressMapper& blocked,
                               BannedContentStore& banned)
    : CPropertySheetExt("Options", GetStandardButtonCaptions(), parent, startPage),
      hooks_(std::move(hooks)), service_(new CServiceProp(hooks_, this)),
      connection_(IsRasAvailable() ? new CConnectionProp("Dial-&up", this) : nullptr),
      blocked_(new CBlockedProp(blocked, hooks_.listEntry, this)),
      banned_(new CBannedContentProp(banned, hooks_.listEntry, this)),
      general_(new CGeneralProp(hooks_, hooks_.runSetupWizard
                                            ? std::function<void()>([this] { Reconfigure(); })
                                            : nullptr,
                                this))
{
    setObjectName("optionsSheet");
    AddPage(service_);
    if (connection_)
        AddPage(connection_);
    AddPage(blocked_);
    AddPage(banned_);
    AddPage(general_);
}

void COptionsDialog::Reconfigure()
{
    // Needs a set hook, since calling an empty std::function throws.
    hooks_.runSetupWizard(this);
    SetSettingInt(1, Settings::Execution::Configured);
    service_->LoadSettings();
    if (connection_)
        connection_->LoadSettings();
    general_->LoadSettings();
}

void COptionsDialog::OnCommand(int id)
{
    if (id != kSheetOkId) {
        CPropertySheetExt::OnCommand(id);
        return;
    }
    // Returning here leaves the sheet open with nothing stored.
    if (!ValidatePages())
        return;
    service_->Store();
    if (connection_)
        connection_->Store();
    blocked_->Store();
    banned_->Store();
    general_->Store();
    accept();
}
