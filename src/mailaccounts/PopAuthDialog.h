// The POP3 authentication of an outgoing account ("POP before SMTP"): the POP3 server, user name
// and password that the account logs in to before it sends. OK checks them and keeps them in the
// presenter; Cancel writes nothing back.
#pragma once

#include "controls/DialogExt.h"
#include "editors/SendDaemonAccountEditor.h"

class QLineEdit;

class COutgoingMailAccountPopAuthDialog : public CDialogExt, public SendDaemonAccountEditor::View {
public:
    static constexpr int kPopHostId = 1301;
    static constexpr int kPopLoginId = 1123;
    static constexpr int kPopPasswordId = 1302;

    explicit COutgoingMailAccountPopAuthDialog(SendDaemonAccountEditor& editor,
                                               QWidget* parent = nullptr);
    ~COutgoingMailAccountPopAuthDialog() override;

    void SetPopHostName(const std::string& value) override;
    void SetPopLogin(const std::string& value) override;
    void SetPopPassword(const std::string& value) override;
    bool PopHostNameMissing() override;
    bool PopLoginMissing() override;

protected:
    void Validate(int& id, std::string& message) override;

private:
    SendDaemonAccountEditor& editor_;
    QLineEdit* host_;
    QLineEdit* login_;
    QLineEdit* password_;
    int refusedId_ = -1;
    std::string refusal_;
};
