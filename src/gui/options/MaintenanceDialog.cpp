/*
 * Edits one number setting and offers a link to the engine's data folder. The constructor loads
 * the number into its box, Validate reports a number that the box refuses, and accept writes the
 * setting before closing. The link works apart from OK and Cancel and changes no setting.
 */
#include "gui/options/MaintenanceDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/UrlLink.h"
#include "engine/EngineRegistry.h"
#include "gui/options/OptionsHooks.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// The dialog's template id, which names its help topic.
constexpr int kMaintenanceDialogId = 383;
// Ties the edit to Validate: the id it reports must be the one registered with SetControlId.
constexpr int kDebugLevelId = 1000;

CMaintenanceDialog::CMaintenanceDialog(QWidget* parent, DesktopOpener openFolder)
    : CDialogExt(parent), debugLevel_(new QLineEdit(this), Settings::Execution::DebugMode)
{
    SetDialogHelp(this, kMaintenanceDialogId);
    setWindowTitle("Maintenance");
    setObjectName("maintenanceDialog");
    debugLevel_.Box()->setObjectName("debugLevel");
    SetControlId(kDebugLevelId, debugLevel_.Box());
    debugLevel_.Load();
    auto* link = new CURLLink("Open the data folder", QString(), this);
    link->setObjectName("openDataFolder");
    // An empty opener is replaced before the lambda copies it; the copy is needed because the
    // parameter is gone when the link is clicked.
    if (!openFolder)
        openFolder = &OpenWithDesktop;
    link->SetActivateHandler([this, openFolder] {
        OpenWithDesktopOrSay(openFolder, EngineRegistry::Instance().GetDataFolder(),
                             "No file manager opened the data folder.",
                             "Open this folder with a file manager of your choice:", this);
    });
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel("&Debugging level:", this);
    label->setBuddy(debugLevel_.Box());
    layout->addWidget(label, 0, 0);
    layout->addWidget(debugLevel_.Box(), 0, 1);
    layout->addWidget(link, 1, 0, 1, 2);
    layout->addWidget(MakeOkCancelButtons(this), 2, 0, 1, 2);
}

// Leaves id and message untouched when the box has no refusal.
void CMaintenanceDialog::Validate(int& id, std::string& message)
{
    if (const auto refusal = debugLevel_.Refusal("The debugging level")) {
        id = kDebugLevelId;
        message = *refusal;
    }
}

// Stores first, so the new level is already set when the dialog's caller continues.
void CMaintenanceDialog::accept()
{
    debugLevel_.Store();
    CDialogExt::accept();
}
