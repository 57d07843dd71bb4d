// "Incoming Mail Account" and its "Advanced" dialog, both views of one IncomingMailAccountEditor,
// so a change made in one shows in the other. The account reaches the store only through OK of
// the first; the connection test runs on a worker thread while the dialog keeps answering.
#pragma once

#include "controls/DialogExt.h"
#include "controls/StoredNumberBox.h"
#include "editors/IncomingMailAccountEditor.h"

class CTimeoutSlider;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CIncomingMailAccountDialog : public CDialogExt, public IncomingMailAccountEditor::View {
public:
    // The template id, by which the help knows the dialog.
    static constexpr int kDialogId = 397;

    enum ControlId {
        kTypeId = 1249,
        kEmailAddressId = 1028,
        kHostNameId = 1301,
        kLoginId = 1123,
        kPasswordId = 1302,
        kLeaveCopiesId = 1303,
        kDontLeaveTriggeringId = 1304,
        kMoreSettingsId = 1258,
        kTestId = 1011,
    };

    explicit CIncomingMailAccountDialog(IncomingMailAccountEditor& editor, QWidget* parent = nullptr);
    ~CIncomingMailAccountDialog() override;

    // Saves the account, asking first when its address does not look like one.
    void accept() override;

    void SetAccountTypes(const std::vector<std::string>& names, const std::string& current) override;
    void SetEmailAddressReadOnly(bool readOnly) override;
    void SetHostNameReadOnly(bool readOnly) override;
    void SetEmailAddress(const std::string& value) override;
    void SetHostName(const std::string& value) override;
    void SetLogin(const std::string& value) override;
    void SetPassword(const std::string& value) override;
    void SetLeaveCopies(bool leave, bool doNotLeaveTriggering) override;
    void EnableTest(bool enabled) override;
    bool OnEmailAddressMissing() override;
    bool OnHostNameMissing() override;
    bool OnLoginMissing() override;
    bool OnDisplayNameNotUnique() override;
    bool OnAccountInvalid(const std::string& message) override;

protected:
    void Validate(int& id, std::string& message) override;

private:
    bool Record(int id, std::string message);
    void OnLeaveCopiesClicked();
    void OnTest();

    IncomingMailAccountEditor& editor_;
    QComboBox* type_;
    QLineEdit* address_;
    QLineEdit* host_;
    QLineEdit* login_;
    QLineEdit* password_;
    QCheckBox* leaveCopies_;
    QCheckBox* dontLeaveTriggering_;
    QPushButton* moreSettings_;
    QPushButton* test_;
    int refusedId_ = -1;
    std::string refusal_;
};

class CIncomingMailAccountAdvancedDialog : public CDialogExt, public IncomingMailAccountEditor::View {
public:
    static constexpr int kDisplayNameId = 1008;
    static constexpr int kPortId = 1014;
    static constexpr int kTimeoutId = 1015;
    static constexpr int kForwardId = 1305;

    explicit CIncomingMailAccountAdvancedDialog(IncomingMailAccountEditor& editor,
                                                QWidget* parent = nullptr);
    ~CIncomingMailAccountAdvancedDialog() override;

    void SetPortReadOnly(bool readOnly) override;
    void SetDisplayName(const std::string& value) override;
    void SetPort(int port) override;
    void SetTimeout(int seconds) override;
    void SetForwardUnhandled(bool forward) override;
    void SetForwardAddressList(const std::string& addresses) override;
    bool OnDisplayNameNotUnique() override;

protected:
    void Validate(int& id, std::string& message) override;

private:
    void OnAddresses();

    IncomingMailAccountEditor& editor_;
    QLineEdit* displayName_;
    QLineEdit* port_;
    CStoredNumberBox portNumber_;
    CTimeoutSlider* timeout_;
    QCheckBox* forward_;
    std::string forwardList_;
    bool showingTimeout_ = false;
    bool refused_ = false;
};
