// "Mail Settings" of a mailing list or autoresponder: the upper half chooses the incoming account
// the list reads and the handling of bounces, of the sender header and of autoresponder loops;
// the lower half the primary and the secondary outgoing server. A view of two presenters it owns.
//
// The page stands on its own: the list's property sheet hosts it and calls Validate, IsValid,
// IsModified and Commit in page order. Managing the accounts themselves is the Mail Settings
// sheet's work, which the page opens through the opener it is given.
#pragma once

#include "controls/PropertyPageExt.h"
#include "editors/ListIncomingMailSettingsEditor.h"
#include "editors/ListOutgoingMailSettingsEditor.h"

#include <filesystem>
#include <functional>

class CURLLink;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CListMailProp : public CPropertyPageExt,
                      public ListIncomingMailSettingsEditor::View,
                      public ListOutgoingMailSettingsEditor::View {
public:
    enum ControlId {
        kIncomingAccountId = 1249,
        kIncomingAccountsId = 1011,
        kHandleBouncesId = 1012,
        kBounceHandlingId = 1088,
        kReplyToId = 1013,
        kDetectLoopsId = 1015,
        kRedirectLoopsId = 1016,
        kLoopAddressId = 1364,
        kPrimaryServerId = 1250,
        kOutgoingServersId = 1014,
        kSecondaryServerId = 1251,
    };

    // Shows the Mail Settings sheet on its incoming (0) or outgoing (1) page over the page's
    // presenters; true when it was closed with OK.
    using MailSettingsOpener = std::function<bool(QWidget* owner, int startPage,
                                                  ReceiveDaemonEditor& incoming,
                                                  OutgoingMailSettingsEditor& outgoing)>;

    struct Stores {
        std::filesystem::path dataFolder; // where incoming.db3 lies
        SendDaemon::CSendDaemon& sendDaemon;
        JobDaemon::DeliveryThrottle& throttle;
    };

    CListMailProp(const DataLayer::CMailingList& list, bool changed, const Stores& stores,
                  MailSettingsOpener opener, QWidget* parent = nullptr);
    ~CListMailProp() override;

    void Validate(int& id, std::string& message) override;
    bool IsValid();
    bool IsModified() const;
    void Commit();
    void AddConstraint(ListIncomingMailSettingsEditor::Constraint& constraint);
    std::int64_t GetIncomingAccountId() const { return incoming_.accountId; }

    ListIncomingMailSettingsEditor& Incoming() { return incoming_; }
    ListOutgoingMailSettingsEditor& Outgoing() { return outgoing_; }

    void SetSettings(const std::vector<std::string>& accountNames,
                     const std::string& currentAccountName, bool handleBounces, int& bounceClasses,
                     bool senderInReplyTo, bool detectLoops, bool redirectLoops,
                     std::string& loopAddress) override;
    bool OnAccountMissing() override;
    bool OnLoopAddressMissing() override;
    bool OnAccountAddressInvalid() override;
    void SetServers(const std::vector<std::string>& allNames,
                    const std::vector<std::string>& selectedNames) override;
    bool OnServerMissing() override;

    // After the Mail Settings sheet closed with OK: a list left without a server or a needed
    // account gets the one added last.
    void ChooseDefaults();

protected:
    void BuildPage() override;

private:
    void BuildControls();
    void ConnectControls();
    void EnableLoopRedirect();
    void OpenMailSettings(int startPage);
    bool Record(int id, const char* message);

    ListIncomingMailSettingsEditor incoming_;
    ListOutgoingMailSettingsEditor outgoing_;
    MailSettingsOpener opener_;
    bool updating_ = false;
    int refusedId_ = -1;
    std::string refusal_;

    QComboBox* account_ = nullptr;
    QPushButton* incomingAccounts_ = nullptr;
    QCheckBox* handleBounces_ = nullptr;
    CURLLink* bounceHandling_ = nullptr;
    QCheckBox* replyTo_ = nullptr;
    QCheckBox* detectLoops_ = nullptr;
    QCheckBox* redirectLoops_ = nullptr;
    QLineEdit* loopAddress_ = nullptr;
    QComboBox* primary_ = nullptr;
    QPushButton* outgoingServers_ = nullptr;
    QComboBox* secondary_ = nullptr;
};
