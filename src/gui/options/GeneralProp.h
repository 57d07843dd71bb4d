// "Other" of the options sheet: start at login, update notices and the check on demand, window
// layout, the event log and its size, and the ways to the configuration file, the first-run
// wizard and the maintenance dialog.
#pragma once

#include "controls/PropertyPageExt.h"
#include "gui/options/OptionsHooks.h"
#include "gui/options/SettingNumberBox.h"

#include <memory>
#include <optional>

class CWaitProgress;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr int kMaxLogSizeId = 1014;

class CGeneralProp : public CPropertyPageExt {
public:
    // `reconfigure` runs the sheet's Reconfigure.
    CGeneralProp(OptionsHooks hooks, std::function<void()> reconfigure, QWidget* parent = nullptr);
    ~CGeneralProp() override;

    void LoadSettings();
    void Validate(int& id, std::string& message) override;
    void Store();
    // The end of "Check Now…", on the GUI thread: the outcome shown over the sheet.
    void ShowCheckResult(bool available);

protected:
    void BuildPage() override;

private:
    QCheckBox* AddCheck(const char* text, const char* name);
    QPushButton* AddButton(const char* text, const char* name, std::function<void()> action);
    // The size edit and its label follow the limit box while logging is on.
    void UpdateLogControls();
    void CheckNow();

    OptionsHooks hooks_;
    std::function<void()> reconfigure_;
    QCheckBox* startAtLogin_ = nullptr;
    QCheckBox* liveUpdate_ = nullptr;
    QCheckBox* saveLayout_ = nullptr;
    QCheckBox* enableLogging_ = nullptr;
    QCheckBox* limitLogSize_ = nullptr;
    std::optional<CSettingNumberBox> maxLogSize_;
    QLabel* kbLabel_ = nullptr;
    QCheckBox* errorsOnly_ = nullptr;
    bool startAtLoginLoaded_ = false;
    std::unique_ptr<CWaitProgress> checking_;
};
