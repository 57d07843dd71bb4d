// "Parsing Rule": one parse field of a list rule, in the simple form (text to look for, separator,
// end) or as a regular expression with a format, with its default value and the data field it
// saves to; a sample message shows live what the rule extracts. The rule changes only on OK.
// With the list's subscriber field manager, a target that is no subscriber field yet is created
// on OK after the user agreed.
#pragma once

#include "applydaemon/ParseFieldBuilder.h"
#include "controls/CharacterLimit.h"
#include "controls/DialogExt.h"
#include "editors/MemberCustomFieldsManagementEditor.h"

#include <cstdint>
#include <string>
#include <vector>

class CMatchPreviewCtrl;
class DeferredCallQueue;
class DeferredCallTimer;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CParseFieldPropertiesDialog : public CDialogExt,
                                    private IParseFieldBuilderTargetView,
                                    private MemberCustomFieldsManagementEditorView {
public:
    static constexpr int lookForId = 1014;
    static constexpr int regexId = 1021;
    static constexpr int formatId = 1016;
    static constexpr int targetId = 1036;
    static constexpr int toolsId = 1010;
    static constexpr const char* addFieldEntry = "Add Field...";

    // `ownIndex` is the rule's position among `targetNames`, -1 for a new rule; `fieldManager`
    // may be null (an autoresponder: any target name goes).
    CParseFieldPropertiesDialog(std::int64_t incomingAccountId, ParseFieldRule& rule,
                                std::vector<std::string> targetNames, int ownIndex,
                                MemberCustomFieldsManagementEditor* fieldManager, QWidget* parent);
    ~CParseFieldPropertiesDialog() override;

    // The sample typed or fetched, as the builder sees it.
    void SetSampleText(const std::string& text);
    void DownloadSample();

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    void Build();
    TextBound ExpressionBound() const;
    void PassForm();
    void UpdateEnabling();
    void OnTargetChosen(int index);
    void AddSubscriberField();
    std::string TargetText() const;
    bool TargetIsListed(const std::string& target) const;

    // IParseFieldBuilderTargetView
    void SetChoiceLists(const std::vector<std::string>& separators,
                        const std::vector<std::string>& ends) override;
    void ShowRegexForm(const std::string& regex, const std::string& format) override;
    void ShowSimpleForm(const std::string& lookFor, const std::string& separator,
                        const std::string& end) override;
    void ShowLookForTextRequired() override;
    void ShowInvalidRegexSyntax() override;
    void ShowRegexRequired() override;
    void ShowFormatRequired() override;
    void ShowNoMatch() override;
    void ShowMatch(std::ptrdiff_t start, std::ptrdiff_t length, const std::string& value) override;
    // MemberCustomFieldsManagementEditorView
    void ShowFields(const std::vector<std::string>& names) override;
    void ShowError(const std::string& message) override;

    ParseFieldRule& rule_;
    ParseFieldBuilder builder_;
    std::vector<std::string> targetNames_;
    int ownIndex_;
    MemberCustomFieldsManagementEditor* fieldManager_;
    std::int64_t incomingAccountId_;
    bool initializing_ = true;
    int failingId_ = 0;
    std::string failingMessage_;
    std::string sample_;

    QRadioButton* simple_ = nullptr;
    QRadioButton* advanced_ = nullptr;
    QLineEdit* lookFor_ = nullptr;
    QComboBox* separator_ = nullptr;
    QComboBox* end_ = nullptr;
    QLineEdit* regex_ = nullptr;
    QLineEdit* format_ = nullptr;
    QLineEdit* default_ = nullptr;
    QComboBox* target_ = nullptr;
    CMatchPreviewCtrl* preview_ = nullptr;
    QLineEdit* extracted_ = nullptr;
    QPushButton* manageFields_ = nullptr;
    std::unique_ptr<DeferredCallQueue> deferred_;
    DeferredCallTimer* timer_ = nullptr;
};
