// "Outgoing Mail Server - Advanced": the values the account dialog does not show, on three pages
// over the same presenter: the display name (General), the port, time-out and connection limits
// (Connection), and the sending limits and the domain filter (Limits). Typed values reach the
// presenter when the sheet validates; the time-out slider and the rule list change it at once.
#pragma once

#include "controls/PropertyPageExt.h"
#include "controls/PropertySheetExt.h"
#include "controls/StoredNumberBox.h"
#include "editors/OutgoingMailAccountEditor.h"
#include "utility/text/NumberRange.h"

class CTimeoutSlider;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// A page of the sheet: attached to the presenter while it exists; its error operations record
// the message shown at its control.
class COutgoingMailAccountPage : public CPropertyPageExt, public OutgoingMailAccountEditorView__ {
public:
    COutgoingMailAccountPage(const QString& title, OutgoingMailAccountEditor& editor,
                             QWidget* parent);
    ~COutgoingMailAccountPage() override;

    // Writes the page's controls into the presenter, then runs its whole validation.
    void Validate(int& id, std::string& message) override;

protected:
    void BuildPage() override;
    virtual void BuildControls() = 0;
    // False, the box at fault refused, when a box holds no number it takes.
    virtual bool WriteControls() { return true; }
    bool Refuse(int id, std::string message);

    OutgoingMailAccountEditor& editor_;

private:
    int refusedId_ = -1;
    std::string refusal_;
};

class COutgoingMailAccountGeneralPage : public COutgoingMailAccountPage {
public:
    static constexpr int kDisplayNameId = 1008;
    COutgoingMailAccountGeneralPage(OutgoingMailAccountEditor& editor, QWidget* parent = nullptr);

    void SetDisplayName(const std::string& value) override;
    bool DisplayNameNotUnique() override;
    bool DisplayNameMissing() override;

protected:
    void BuildControls() override;
    bool WriteControls() override;

private:
    QLineEdit* displayName_ = nullptr;
};

class COutgoingMailAccountConnectionPage : public COutgoingMailAccountPage {
public:
    static constexpr int kPortId = 1018;
    static constexpr int kTimeoutId = 1019;
    static constexpr int kMaxConnectionsId = 1014;
    static constexpr int kReconnectId = 1015;
    COutgoingMailAccountConnectionPage(OutgoingMailAccountEditor& editor, QWidget* parent = nullptr);

    void SetMaxMessagesPerConnection(int value) override;
    void SetMaxConnections(int value) override;
    void SetTimeout(int seconds) override;
    void EnablePort(bool enabled) override;
    void SetPort(int port) override;
    // The boxes hold their counts to the presenter's bounds as typed (WriteControls); a stored
    // count beyond them goes on as it is.

protected:
    void BuildControls() override;
    bool WriteControls() override;

private:
    using Editor = OutgoingMailAccountEditor;
    bool WriteNumber(const CStoredNumberBox& box, int id, const char* what,
                     void (Editor::*set)(int));

    QLabel* portLabel_ = nullptr;
    std::optional<CStoredNumberBox> port_;
    CTimeoutSlider* timeout_ = nullptr;
    std::optional<CStoredNumberBox> maxConnections_;
    std::optional<CStoredNumberBox> reconnect_;
    bool showingTimeout_ = false;
};

class COutgoingMailAccountLimitsPage : public COutgoingMailAccountPage {
public:
    static constexpr int kRulesId = 1384;
    static constexpr int kUseDomainFilterId = 1011;
    static constexpr int kDomainFilterId = 1024;
    COutgoingMailAccountLimitsPage(OutgoingMailAccountEditor& editor, QWidget* parent = nullptr);

    void SetUseDomainFilter(bool value) override;
    void SetDomainFilter(const std::string& value) override;
    void SetRules(const ThrottleRuleMap& rules) override;

protected:
    void BuildControls() override;
    bool WriteControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rule id of the first selected item; false when none is selected.
    bool SelectedRule(int& ruleId) const;
    void EnableDomainFilter();
    void OnAdd();
    void OnEdit();
    void OnDelete();

    QTreeWidget* rules_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* edit_ = nullptr;
    QCheckBox* useDomainFilter_ = nullptr;
    QLineEdit* domainFilter_ = nullptr;
    QList<QWidget*> domainFilterRow_;
};

class COutgoingMailAccountAdvancedDialog : public CPropertySheetExt {
public:
    COutgoingMailAccountAdvancedDialog(OutgoingMailAccountEditor& editor, QWidget* parent = nullptr);
};
