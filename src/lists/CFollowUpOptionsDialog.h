// "Follow-Up Message": the name, interval and message of one follow-up of a list's sequence.
// The name must differ, letter case aside, from the other follow-ups'; the message needs a From
// and a Subject. The follow-up is changed only on OK.
#pragma once

#include "controls/DialogExt.h"
#include "datalayer/CFollowUp.h"
#include "editors/FollowUpsEditor.h"

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

class CFollowUpOptionsDialog : public CDialogExt {
public:
    static constexpr int nameId = 1036;
    static constexpr int intervalId = 1014;
    static constexpr int unitId = 1192;
    static constexpr int messageId = 1133;

    // `ownIndex` is the follow-up's row among `otherNames`, -1 for a new one.
    CFollowUpOptionsDialog(std::vector<std::string> customFieldNames,
                           std::vector<std::string> otherNames, int ownIndex,
                           DataLayer::CFollowUpInMem& followUp, QWidget* parent);

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    void EditMessage();
    // The interval's text, when the person changed it or its unit; nothing while it shows the
    // stored delay, which then stays as it is.
    std::optional<std::string> TypedInterval() const;

    std::vector<std::string> customFieldNames_;
    std::vector<std::string> otherNames_;
    int ownIndex_;
    DataLayer::CFollowUpInMem& followUp_;
    DataLayer::CMessageInMem message_;
    QLineEdit* name_;
    QLineEdit* interval_;
    QComboBox* unit_;
    FollowUpInterval shownInterval_;
};
