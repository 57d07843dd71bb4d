// The presenter of one incoming mail account while the user edits it: it pushes the account's
// settings to the views, takes every change straight into the account object, decides when the
// account can be tested, checks it before it is saved, saves it and tests the connection.
#pragma once

#include "editors/ReceiveDaemonEditor.h"

#include <memory>
#include <string>
#include <vector>

class IncomingMailAccountEditor {
public:
    // Every operation has a default: setters do nothing, the On... checks answer "carry on".
    class View {
    public:
        virtual ~View() = default;
        virtual void SetAccountTypes(const std::vector<std::string>& /*names*/,
                                     const std::string& /*current*/) {}
        virtual void SetEmailAddressReadOnly(bool) {}
        virtual void SetHostNameReadOnly(bool) {}
        virtual void SetPortReadOnly(bool) {}
        virtual void SetEmailAddress(const std::string&) {}
        virtual void SetHostName(const std::string&) {}
        virtual void SetLogin(const std::string&) {}
        virtual void SetPassword(const std::string&) {}
        virtual void SetDisplayName(const std::string&) {}
        virtual void SetPort(int) {}
        virtual void SetTimeout(int) {}
        virtual void SetLeaveCopies(bool /*leave*/, bool /*doNotLeaveTriggering*/) {}
        virtual void SetForwardUnhandled(bool) {}
        virtual void SetForwardAddressList(const std::string&) {}
        virtual void EnableTest(bool) {}
        virtual bool OnEmailAddressMissing() { return true; }
        virtual bool OnHostNameMissing() { return true; }
        virtual bool OnLoginMissing() { return true; }
        virtual bool OnDisplayNameNotUnique() { return true; }
        virtual bool OnAccountInvalid(const std::string& /*message*/) { return true; }
    };

    IncomingMailAccountEditor(std::unique_ptr<ReceiveDaemon::Account> account,
                              ReceiveDaemonEditor::AccountMapper& mapper);
    ~IncomingMailAccountEditor();
    IncomingMailAccountEditor(const IncomingMailAccountEditor&) = delete;
    IncomingMailAccountEditor& operator=(const IncomingMailAccountEditor&) = delete;

    void AttachView(View& view);
    void DetachView(View& view);
    void UpdateViews();
    void UpdateView(View& view);

    // Ignored for a type whose address is derived from the login; the bare address is stored.
    void SetEmailAddress(const std::string& text);
    // Both ignored for a type with a fixed server.
    void SetHostName(const std::string& text);
    void SetPort(int port);
    // Also shows every view the address, which some types derive from the login.
    void SetLogin(const std::string& text);
    void SetPassword(const std::string& text);
    void SetDisplayName(const std::string& text);
    void SetTimeout(int seconds);
    void SetForwardAddressList(const std::string& text);
    void SetForwardUnhandled(bool forward);
    void SetLeaveCopies(bool leave, bool doNotLeaveTriggering);
    // A new account of that type with this one's id and settings; the caller updates the views.
    void SetAccountType(const std::string& name);

    bool IsDisplayNameUnique();
    bool Validate(View& view);
    void Save();
    // Connects and logs in with the settings as entered; throws on failure.
    void TestConnection();

    const ReceiveDaemon::Account& GetAccount() const { return *account_; }
    // Tells every view whether the address, server and user name allow a test.
    void UpdateTestState();

private:
    std::int64_t AccountId() const;

    std::unique_ptr<ReceiveDaemon::Account> account_;
    ReceiveDaemonEditor::AccountMapper& mapper_;
    std::vector<View*> views_;
};
