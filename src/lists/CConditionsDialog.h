// "Mail Filter": the conditions of one incoming-mail rule of a list (words in the subject or
// body, addresses on the To line and, for autoresponders, of the sender; all or any of them), or
// none at all. A sample message, pasted or downloaded and kept between openings, shows live
// whether the rule as edited takes it. The caller's rule copy receives the values on OK.
#pragma once

#include "controls/DialogExt.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "editors/MailFilterEditor.h"

#include <memory>

class CMatchPreviewCtrl;
class DeferredCallQueue;
class DeferredCallTimer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CConditionsDialog : public CDialogExt {
public:
    static constexpr int toolsId = 1010;

    // `withSender`: the variant with the sender-address condition (autoresponders).
    CConditionsDialog(DataLayer::CMailingList list, DataLayer::BlockedAddressMapper& blocked,
                      bool withSender, DataLayer::CRuleInMem& rule, QWidget* parent);
    ~CConditionsDialog() override;

    void SetSampleText(const std::string& text);
    void DownloadSample();
    // Writes the controls into the rule and tests the sample against it.
    void Preview();

protected:
    void accept() override;

private:
    QCheckBox* AddCondition(const char* text, const char* name, const char* linkText,
                            std::function<void()> edit);
    void Build();
    MailFilterValues ReadControls() const;
    void PushValues(const MailFilterValues& values);
    void ApplyEnableRule();
    void Apply();
    void EditWords(bool subject);
    void EditAddresses(bool from);

    DataLayer::CMailingList list_;
    DataLayer::BlockedAddressMapper& blocked_;
    bool withSender_;
    DataLayer::CRuleInMem& rule_;
    QRadioButton* all_ = nullptr;
    QRadioButton* matching_ = nullptr;
    QCheckBox* from_ = nullptr;
    QCheckBox* subject_ = nullptr;
    QCheckBox* body_ = nullptr;
    QCheckBox* to_ = nullptr;
    QWidget* conditions_ = nullptr;
    QRadioButton* matchAll_ = nullptr;
    QRadioButton* matchAny_ = nullptr;
    CMatchPreviewCtrl* sample_ = nullptr;
    QLineEdit* result_ = nullptr;
    std::unique_ptr<DeferredCallQueue> deferred_;
    DeferredCallTimer* timer_ = nullptr;
};

// The dialog over the rule with the engine's blocked addresses; true on OK.
bool EditRuleConditions(DataLayer::CMailingList& list, DataLayer::CRuleInMem& rule, bool withSender,
                        QWidget* owner);
