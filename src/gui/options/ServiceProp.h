// "Mail Settings" of the options sheet: how often mail is checked, how often a failed recipient
// is retried, how names are filled into messages, and the way to the mail accounts.
#pragma once

#include "controls/PropertyPageExt.h"
#include "gui/options/OptionsHooks.h"
#include "gui/options/SettingNumberBox.h"

#include <optional>

class QCheckBox;
class QLineEdit;
class QSpinBox;

inline constexpr int kPeriodId = 1001;
inline constexpr int kRetriesId = 1014;
inline constexpr int kSubstituteNameId = 1024;

class CServiceProp : public CPropertyPageExt {
public:
    explicit CServiceProp(OptionsHooks hooks, QWidget* parent = nullptr);

    // Fills the controls from the settings (again after the wizard changed them).
    void LoadSettings();
    void Validate(int& id, std::string& message) override;
    // Writes the page's settings; run once every page accepted.
    void Store();

protected:
    void BuildPage() override;

private:
    OptionsHooks hooks_;
    std::optional<CSettingNumberBox> period_;
    std::optional<CSettingNumberBox> retries_;
    QSpinBox* retriesUpDown_ = nullptr;
    QCheckBox* capitalize_ = nullptr;
    QLineEdit* substitute_ = nullptr;
};
