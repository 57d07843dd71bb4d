// "Delivery Options": when a broadcast is sent (now, or at a later date and time) and through
// which outgoing servers (a primary and an optional secondary one). A passive view of two
// presenters: MessageDeliveryOptionsEditor decides the time, ListOutgoingMailSettingsEditor fills
// and validates the server choice and commits it. "Send" validates the servers, commits them and
// then hands over to the time presenter, which closes the dialog or refuses the time.
#pragma once

#include "controls/DialogExt.h"
#include "editors/ListOutgoingMailSettingsEditor.h"
#include "editors/MessageDeliveryOptionsEditor.h"

#include <memory>

class IMailAccountSheets;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CMessageDeliveryOptionsDialog : public CDialogExt,
                                      public ListOutgoingMailSettingsEditor::View,
                                      public MessageDeliveryOptionsEditor::View {
public:
    // Without the mail account sheets "Outgoing Mail Servers..." stays disabled.
    explicit CMessageDeliveryOptionsDialog(QWidget* parent = nullptr,
                                           std::shared_ptr<IMailAccountSheets> mailAccounts = {});
    ~CMessageDeliveryOptionsDialog() override;

    // Attaches the dialog to the server presenter (not owned) and lets it fill the lists.
    void SetServerEditor(ListOutgoingMailSettingsEditor* editor);

    void SetServers(const std::vector<std::string>& names,
                    const std::vector<std::string>& chosen) override;
    bool OnServerMissing() override;

    bool IsSendLater() override;
    boost::posix_time::ptime GetDeliveryTime() override;
    void ShowError(const std::string& text) override;
    void Close() override;

    // The validated OK: commits the servers, then the time presenter decides.
    void accept() override;

protected:
    void Validate(int& id, std::string& message) override;

private:
    void UpdateScheduleControls();
    void SelectDate();
    void ProposeLaterTime();
    void EditOutgoingServers();

    std::shared_ptr<IMailAccountSheets> mailAccounts_;
    ListOutgoingMailSettingsEditor* serverEditor_ = nullptr;
    std::string serverError_;
    QLabel* scheduleCaption_;
    QCheckBox* sendLater_;
    QLabel* dateLabel_;
    QLineEdit* date_;
    QPushButton* selectDate_;
    QLabel* timeLabel_;
    QLineEdit* time_;
    QLabel* timeFormat_;
    QComboBox* primary_;
    QComboBox* secondary_;
    QPushButton* outgoingServers_;
    bool closing_ = false;
};
