// The Subscribe, Unsubscribe and Reply pages of a list's sheet: check boxes that switch the
// actions of the list's built-in rules, each followed by links that edit the action's message or
// addresses on a copy of the rule, and buttons to the rule's conditions and parse fields. A thin
// view over ListRulePageEditor; the three pages differ only in which rows they show.
#pragma once

#include "editors/ListIncomingMailSettingsEditor.h"
#include "editors/ListRulePageEditor.h"
#include "lists/CListPropertyPage.h"

#include <QStyle>

#include <functional>
#include <map>

class QCheckBox;
class CURLLink;

class CListRulePage : public CListPropertyPage, private ListIncomingMailSettingsEditor::Constraint {
public:
    // Control ids; a few stand for different controls on different pages, as noted.
    static constexpr int byEmailSubscribeId = 1205;
    static constexpr int byEmailUnsubscribeId = 1011; // also the Subscribe page's double opt-in
    static constexpr int doubleOptInId = 1011;
    static constexpr int confirmationLinkId = 1186;
    static constexpr int mailFilterId = 1184;
    static constexpr int replyMessageId = 1133; // link, or the Reply page's "Reply..." button
    static constexpr int forwardMessageLinkId = 1222;
    static constexpr int forwardAddressesLinkId = 1221;
    static constexpr int newMessageLinkId = 1225; // Unsubscribe: 1227
    static constexpr int newMessageLinkUnsubscribeId = 1227;
    static constexpr int parsingId = 1185; // Reply: 1248

    // The dialogs of the conditions and the parse fields over a copy of the rule; true on OK.
    using RuleDialog = std::function<bool(DataLayer::CMailingList& list,
                                          DataLayer::CRuleInMem& rule, QWidget* owner)>;

    CListRulePage(RulePageKind kind, const DataLayer::CMailingList& list, bool isNew);

    void Validate(int& id, std::string& message) override;
    bool IsValid() override;
    bool IsModified() override { return editor_.IsModified(); }
    void Commit() override;

    ListRulePageEditor& Editor() { return editor_; }
    // What the Mail page asks this page.
    ListIncomingMailSettingsEditor::Constraint& MailConstraint() { return *this; }

    // Replace the dialogs the page opens (tests).
    RuleDialog editConditions;
    RuleDialog editParsing;

protected:
    void BuildPage() override;

private:
    bool RequiresIncomingAccount() override { return editor_.RequiresIncomingAccount(); }

    QCheckBox* AddBox(const char* text, const char* name, bool* value);
    CURLLink* AddLink(const char* text, const char* name, int id, std::function<void()> run);
    void BuildSubscribeRows();
    void BuildUnsubscribeRows();
    void BuildReplyRows();
    void AddForwardRow();
    void AddSendNewRow(int messageLinkId, int addressesLinkId);
    QWidget* SectionHeading(const char* title, const char* name, QStyle::StandardPixmap icon);
    void AddSections(int parsingButtonId);

    void ReadControls();
    void PushValues();
    void ApplyEnableRule();
    void EditReplyMessage(DataLayer::CRuleInMem& rule, bool confirmation);
    void EditForwardOptions();
    void EditAddresses(DataLayer::CAddressesInMem& addresses, bool* box);
    void EditNewMessage();
    void EditOtherLists();
    void EditThrottle();
    void RunRuleDialog(const RuleDialog& dialog, DataLayer::CRuleInMem& rule);

    ListRulePageEditor editor_;
    std::map<QCheckBox*, bool*> boxes_;
    QCheckBox* enabler_ = nullptr;
    QWidget* rows_ = nullptr;
    QWidget* throttleBox_ = nullptr;
};

// The three pages under their own names.
class CListAddLeadProp : public CListRulePage {
public:
    CListAddLeadProp(const DataLayer::CMailingList& list, bool isNew)
        : CListRulePage(RulePageKind::subscribe, list, isNew)
    {
    }
};
class CListLeadRemovalProp : public CListRulePage {
public:
    CListLeadRemovalProp(const DataLayer::CMailingList& list, bool isNew)
        : CListRulePage(RulePageKind::unsubscribe, list, isNew)
    {
    }
};
class CListAutoReplyProp : public CListRulePage {
public:
    CListAutoReplyProp(const DataLayer::CMailingList& list, bool isNew)
        : CListRulePage(RulePageKind::reply, list, isNew)
    {
    }
};
