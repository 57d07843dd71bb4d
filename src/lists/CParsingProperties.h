// "Form/Parsing": the parse fields of one list rule in a list, added, edited (each in the
// "Parsing Rule" dialog) and deleted in place. The caller hands over a working copy of its rule
// and keeps it only when this dialog ends with OK.
#pragma once

#include "controls/DialogExt.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "editors/MemberCustomFieldsManagementEditor.h"

#include <cstdint>
#include <functional>

class QPushButton;
class QTreeWidget;

class CParsingProperties : public CDialogExt {
public:
    // Opens the "Parsing Rule" dialog over a parse field; true on OK. The default is the real
    // dialog; tests replace it.
    using RuleEditor =
        std::function<bool(ParseFieldRule& field, std::vector<std::string> names, int ownIndex)>;

    // `fieldManager` is null for an autoresponder.
    CParsingProperties(std::int64_t incomingAccountId, DataLayer::CRuleInMem& rule,
                       MemberCustomFieldsManagementEditor* fieldManager, QWidget* parent);

    void SetRuleEditor(RuleEditor editor) { editRule_ = std::move(editor); }

    void Add();
    void Edit();
    void Delete();

private:
    std::vector<std::string> TargetNames() const;
    void FillRows();
    void FocusRow(int row);
    void ReadControls();

    DataLayer::CRuleInMem& rule_;
    RuleEditor editRule_;
    QTreeWidget* list_;
    QPushButton* edit_;
    QPushButton* delete_;
};

// The "Form/Parsing" dialog over the rule for the list's page; true when the user confirmed.
bool EditFormParsing(const DataLayer::CMailingList& list, DataLayer::CRuleInMem& rule,
                     QWidget* page);
