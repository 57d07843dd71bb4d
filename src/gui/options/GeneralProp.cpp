/*
 * Edits general, logging and start-up options, and offers buttons for the log, the configuration
 * file, reconfiguring, maintenance and an update check. BuildPage creates the controls and ends
 * with LoadSettings; changes stay in the controls until Store, and Validate can refuse a bad log
 * size first. Work outside the page is reached through the hooks, and a button whose hook is empty
 * is disabled. The update check is the one asynchronous path: CheckNow opens a wait window, and
 * the answer comes back as a queued call to ShowCheckResult.
 */
#include "gui/options/GeneralProp.h"

#include "controls/DialogHelp.h"
#include "controls/Separator.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/settings/StartWithSession.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The page's template id, which names its help topic.
constexpr int kGeneralPageId = 169;

// Stores the hooks only; the controls come with BuildPage, so LoadSettings and Store do nothing
// before that.
CGeneralProp::CGeneralProp(OptionsHooks hooks, std::function<void()> reconfigure, QWidget* parent)
    : CPropertyPageExt("&Other", parent), hooks_(std::move(hooks)),
      reconfigure_(std::move(reconfigure))
{
    setObjectName("otherPage");
    SetDialogHelp(this, kGeneralPageId);
}

CGeneralProp::~CGeneralProp() = default;

QCheckBox* CGeneralProp::AddCheck(const char* text, const char* name)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(name);
    return box;
}

// An empty `action` gives a disabled button with no connection, so a missing hook can never be
// called by a click.
QPushButton* CGeneralProp::AddButton(const char* text, const char* name,
                                     std::function<void()> action)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    // Tested before the action is moved into the connection, after which it could no longer be
    // relied on.
    button->setEnabled(bool(action));
    if (action)
        connect(button, &QPushButton::clicked, this, std::move(action));
    return button;
}

void CGeneralProp::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    // The stretch pushes the second widget to the right edge, which lines up the buttons of all
    // rows; `second` may be null.
    auto row = [&](QWidget* first, QWidget* second) {
        auto* line = new QHBoxLayout;
        line->addWidget(first);
        line->addStretch();
        if (second)
            line->addWidget(second);
        layout->addLayout(line);
    };
    layout->addWidget(new CStaticSeparator("General", this));
    startAtLogin_ = AddCheck("St&art Pursuivo when system starts", "startAtLogin");
    layout->addWidget(startAtLogin_);
    liveUpdate_ = AddCheck("C&heck on the Internet for product updates", "liveUpdate");
    // The lambda around CheckNow would never be empty itself, so the hook is tested here to let
    // AddButton disable the button. Maintenance below does the same.
    row(liveUpdate_, AddButton("Chec&k Now…", "checkNow",
                               hooks_.checkForUpdate ? std::function<void()>([this] { CheckNow(); })
                                                     : nullptr));
    saveLayout_ = AddCheck("&Save window position and layout", "saveLayout");
    layout->addWidget(saveLayout_);

    layout->addWidget(new CStaticSeparator("Events", this));
    enableLogging_ = AddCheck("E&nable event logging", "enableLogging");
    row(enableLogging_, AddButton("&View Log…", "viewLog", hooks_.showLogWindow));
    limitLogSize_ = AddCheck("L&imit log size to", "limitLogSize");
    auto* maxLogSize = new QLineEdit(this);
    maxLogSize->setObjectName("maxLogSize");
    maxLogSize_.emplace(maxLogSize, Settings::Service::MaxLogSize);
    kbLabel_ = new QLabel(" kb", this);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(limitLogSize_);
    sizeRow->addWidget(maxLogSize);
    sizeRow->addWidget(kbLabel_);
    sizeRow->addStretch();
    layout->addLayout(sizeRow);
    errorsOnly_ = AddCheck("&Log errors only ", "logErrorsOnly");
    layout->addWidget(errorsOnly_);

    layout->addWidget(new CStaticSeparator("Configuration", this));
    // The hook replaces the desktop's opener when it is set. The lambda below copies the choice,
    // since this local is gone by the time of the click.
    const DesktopOpener open = hooks_.openWithDesktop ? hooks_.openWithDesktop : &OpenWithDesktop;
    row(new QLabel("Edit the configuration file.", this),
        AddButton("Edi&t…", "editConfig", [this, open] {
            OpenWithDesktopOrSay(open, GetConfigFilePath(),
                                 "No text editor opened the configuration file.",
                                 "Open this file with a text editor of your choice:", window());
        }));
    row(new QLabel("Reconfigure the application.", this),
        AddButton("R&econfigure…", "reconfigure", reconfigure_));
    row(new QLabel("Maintenance and debugging options.", this),
        AddButton("Maintenance…", "maintenance",
                  hooks_.openMaintenance ? std::function<void()>([this] {
                      hooks_.openMaintenance(window());
                  })
                                         : nullptr));
    layout->addStretch();

    connect(enableLogging_, &QCheckBox::toggled, this, [this] { UpdateLogControls(); });
    connect(limitLogSize_, &QCheckBox::toggled, this, [this] { UpdateLogControls(); });
    // Ties the edit box to the id that Validate reports, so that a refusal can be traced to its
    // control.
    SetControlId(kMaxLogSizeId, maxLogSize);
    LoadSettings();
}

void CGeneralProp::LoadSettings()
{
    if (!IsBuilt())
        return;
    // The start-up entry is read from the system and not from the settings. The state found here
    // is kept so that Store can tell whether the user changed the box.
    startAtLoginLoaded_ = IsStartWithWindowsEnabled();
    startAtLogin_->setChecked(startAtLoginLoaded_);
    saveLayout_->setChecked(GetSettingInt(Settings::General::SaveLayout) != 0);
    enableLogging_->setChecked(GetSettingInt(Settings::Service::EnableLogging) != 0);
    limitLogSize_->setChecked(GetSettingInt(Settings::Service::LimitLogSize) != 0);
    maxLogSize_->Load();
    errorsOnly_->setChecked(GetSettingInt(Settings::Service::LogErrorsOnly) != 0);
    liveUpdate_->setChecked(GetSettingInt(Settings::Execution::LiveUpdate) != 0);
    // Called explicitly because setChecked sends no toggled signal when the box already has that
    // state.
    UpdateLogControls();
}

// The size box needs both checks: with logging on and the limit off, the limit and errors-only
// boxes are usable, but the size and its "kb" label are grey.
void CGeneralProp::UpdateLogControls()
{
    const bool logging = enableLogging_->isChecked();
    limitLogSize_->setEnabled(logging);
    errorsOnly_->setEnabled(logging);
    maxLogSize_->Box()->setEnabled(logging && limitLogSize_->isChecked());
    kbLabel_->setEnabled(logging && limitLogSize_->isChecked());
}

// Leaves `id` and `message` untouched when there is nothing to refuse; otherwise it sets both, the
// control and the text to show.
void CGeneralProp::Validate(int& id, std::string& message)
{
    // The limit box counts even while logging is off and the box is disabled.
    if (!limitLogSize_->isChecked())
        return;
    if (const auto refusal = maxLogSize_->Refusal("The maximum log size in kilobytes")) {
        id = kMaxLogSizeId;
        message = *refusal;
    }
}

void CGeneralProp::Store()
{
    // A page that was never built has no controls to read, and its settings stay as they are.
    if (!IsBuilt())
        return;
    SetSettingInt(saveLayout_->isChecked() ? 1 : 0, Settings::General::SaveLayout);
    // The entry is touched only when the user changed the box, and then only when it differs.
    const bool wanted = startAtLogin_->isChecked();
    // If the box was loaded unchecked and left so, an entry that something else created meanwhile
    // is kept. If the user checked it, the entry is made only when it is still missing.
    if (wanted != startAtLoginLoaded_) {
        if (wanted && !IsStartWithWindowsEnabled())
            EnableStartWithWindows();
        else if (!wanted && IsStartWithWindowsEnabled())
            DisableStartWithWindows();
    }
    SetSettingInt(enableLogging_->isChecked() ? 1 : 0, Settings::Service::EnableLogging);
    SetSettingInt(limitLogSize_->isChecked() ? 1 : 0, Settings::Service::LimitLogSize);
    // Without a limit the box may hold what is no size: the stored size then stays as it was.
    maxLogSize_->Store();
    SetSettingInt(errorsOnly_->isChecked() ? 1 : 0, Settings::Service::LogErrorsOnly);
    SetSettingInt(liveUpdate_->isChecked() ? 1 : 0, Settings::Execution::LiveUpdate);
}

// Starts the check and returns; the result arrives later in ShowCheckResult.
void CGeneralProp::CheckNow()
{
    // Without a page to ask, "no update" would be a claim nobody checked.
    if (GetSettingString(Settings::General::UpdateCheckPage).empty()) {
        ShowMessageWithContent(window(), "No update page is set.",
                               "Pursuivo has no address to ask for a newer version, so nothing "
                               "was checked. The address is the setting UpdateCheckPage of the "
                               "section [General] in the configuration file.",
                               MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Held in a member and not in a local, because the wait window has to stay after this method
    // returns; ShowCheckResult ends it.
    checking_ = std::make_unique<CWaitProgress>();
    checking_->Begin("Checking...", window(), 0, WaitBarEveryStep);
    // The callback may run after the sheet has closed. The guarded pointer is only copied on the
    // checking thread and is tested on the GUI thread, where the page is also destroyed.
    QPointer<CGeneralProp> page(this);
    hooks_.checkForUpdate([page](bool available) {
        // The checking thread only posts; the page may be gone by the time the call arrives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [page, available] {
                if (page)
                    page->ShowCheckResult(available);
            },
            Qt::QueuedConnection);
        return true;
    });
}

void CGeneralProp::ShowCheckResult(bool available)
{
    // Ends the wait window first, so that it does not stand beside the notice or the message box.
    checking_.reset();
    if (available) {
        // The hook is optional; without it, an available update ends the wait window and shows
        // nothing more.
        if (hooks_.showUpdateNotice)
            hooks_.showUpdateNotice(window());
    } else {
        ShowMessageWithContent(window(), "No update.", "You have the latest version of Pursuivo.",
                               MB_OK);
    }
}
