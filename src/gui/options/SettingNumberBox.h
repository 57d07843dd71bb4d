// A box of a number setting: shows what "Zoba.cfg" holds, refuses only a typed text outside the
// setting's numbers, and stores a number of them; a stored text outside them, left alone, stays.
#pragma once

#include "controls/StoredNumberBox.h"
#include "utility/settings/Settings.h"

class CSettingNumberBox : public CStoredNumberBox {
public:
    // `setting` is one of the constant descriptors, which outlive every box.
    CSettingNumberBox(QLineEdit* box, const SettingDescriptor& setting)
        : CStoredNumberBox(box, setting.numbers), setting_(setting)
    {
    }

    void Load() { Show(GetSettingNumberText(setting_)); }
    void Store() const
    {
        if (const auto number = Number())
            SetSettingInt(*number, setting_);
    }

private:
    const SettingDescriptor& setting_;
};
