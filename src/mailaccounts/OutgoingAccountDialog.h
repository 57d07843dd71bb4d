// "Outgoing Mail Server": adds or edits one outgoing account. It shows the delivery method and the
// fields the chosen kind needs, opens the advanced settings, the POP3 authentication dialog and
// the test dialog, and on OK saves the account and then its sending limits. Every edit reaches
// the presenter at once; a failed save shows its error and leaves OK enabled for a retry.
#pragma once

#include "controls/DialogExt.h"
#include "editors/OutgoingMailAccountEditor.h"

class CURLLink;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class COutgoingMailAccountDialog : public CDialogExt, public OutgoingMailAccountEditorView__ {
public:
    enum ControlId {
        kMethodId = 1315,
        kHostNameId = 1319,
        kAuthorizationId = 1320,
        kLoginId = 1003,
        kPasswordId = 1004,
        kAccountLoginId = 1005,
        kAccountPasswordId = 1006,
        kPopAuthId = 1321,
        kPopAccountId = 1331,
        kDnsHostId = 1323,
        kMoreSettingsId = 1258,
        kTestId = 1010,
        kSignupId = 1011,
    };

    explicit COutgoingMailAccountDialog(OutgoingMailAccountEditor& editor, QWidget* parent = nullptr);
    ~COutgoingMailAccountDialog() override;

    // Saves the account and its limits, then closes; on failure shows why and stays open.
    void accept() override;

    void SetAccountTypes(const std::vector<std::string>& names) override;
    void SetAccountType(const std::string& name) override;
    void ShowHostName(bool shown) override;
    void SetHostName(const std::string& value) override;
    void ShowAuthorization(bool shown) override;
    void SetAuthorization(bool value) override;
    void SetLogin(const std::string& value) override;
    void SetPassword(const std::string& value) override;
    void ShowAccountLogin(bool shown) override;
    void SetAccountLogin(const std::string& value) override;
    void SetAccountPassword(const std::string& value) override;
    void ShowPopAuth(bool shown) override;
    void SetPopAuth(bool value) override;
    void ShowDnsHostAddress(bool shown) override;
    void EnableDnsHostAddress(bool enabled) override;
    void SetDnsHostAddress(const std::string& value) override;
    void EnableTest(bool enabled) override;
    bool SmtpHostMissing() override;
    bool LoginMissing() override;
    bool DnsHostMissing() override;
    // The counts of connections and of messages per connection are held to their bounds by the
    // boxes of More Settings as typed; a stored count beyond them goes on as it is.
    bool PopHostNameMissing() override;
    bool PopLoginMissing() override;
    bool DisplayNameNotUnique() override;

protected:
    void Validate(int& id, std::string& message) override;

private:
    void Build();
    void ConnectEdits();
    bool Refuse(int id, const char* message);
    void EnableLoginFields();
    void OnMethodChosen(int index);
    void OnPopAccount();
    void OnMoreSettings();
    void OnTest();

    OutgoingMailAccountEditor& editor_;
    QComboBox* method_;
    QLabel* hostLabel_;
    QLineEdit* hostName_;
    QCheckBox* authorization_;
    QLabel* loginLabel_;
    QLineEdit* login_;
    QLabel* passwordLabel_;
    QLineEdit* password_;
    QLabel* accountLoginLabel_;
    QLineEdit* accountLogin_;
    QLabel* accountPasswordLabel_;
    QLineEdit* accountPassword_;
    QCheckBox* popAuth_;
    CURLLink* popAccount_;
    QLabel* dnsLabel_;
    QLineEdit* dnsHost_;
    QPushButton* moreSettings_;
    QPushButton* test_;
    QPushButton* ok_;
    int refusedId_ = -1;
    std::string refusal_;
};
