// "Bounce Handling": which kinds of returned message remove a subscriber from the list. OK writes
// the three choices into the incoming presenter's bounce classes; Cancel changes nothing.
#pragma once

#include "editors/ListIncomingMailSettingsEditor.h"

#include <QDialog>

class QCheckBox;

class CBounceHandlingDialog : public QDialog, public ListIncomingMailSettingsEditor::View {
public:
    CBounceHandlingDialog(ListIncomingMailSettingsEditor& editor, QWidget* parent = nullptr);
    ~CBounceHandlingDialog() override;

    void SetSettings(const std::vector<std::string>& accountNames,
                     const std::string& currentAccountName, bool handleBounces, int& bounceClasses,
                     bool senderInReplyTo, bool detectLoops, bool redirectLoops,
                     std::string& loopAddress) override;

private:
    void OnOk();

    ListIncomingMailSettingsEditor& editor_;
    QCheckBox* undeliverable_;
    QCheckBox* blocked_;
    QCheckBox* temporary_;
};
