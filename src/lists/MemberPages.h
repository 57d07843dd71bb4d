// The three pages of the "Subscriber" sheet, each a view of the member editor: General (address,
// name, notes, active flag, follow-up status), Custom Fields (a line edit per subscriber field,
// keyed by the field's name) and Subscription Information (the opt-in header lines).
#pragma once

#include "controls/PropertyPageExt.h"
#include "editors/MemberEditor.h"

#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

// "%Y-%m-%d %H:%M:%S", or `unset` for a time not set.
std::string FormatMemberTime(const boost::posix_time::ptime& time, const std::string& unset);

class CMemberGeneralPage : public CPropertyPageExt,
                           public MemberEditorView,
                           public MemberEditor::ValidationTarget {
public:
    static constexpr const char* noFollowUpsText = "(no follow-up messages)";

    explicit CMemberGeneralPage(MemberEditor& editor, QWidget* parent = nullptr);

    // The page's values into the editor, then its validation with the page as target.
    bool UpdateAndValidate();
    void Validate(int& id, std::string& message) override;

    void ShowFollowUpSection(bool shown) override;
    void ShowEmail(const std::string& email) override;
    void ShowFirstName(const std::string& name) override { first_ = name; }
    void ShowLastName(const std::string& name) override { last_ = name; }
    void ShowMiddleName(const std::string& name) override { middle_ = name; }
    void ShowFullName(const std::string& name) override;
    void ShowNotes(const std::string& notes) override;
    void ShowActive(bool active) override;
    void ShowFollowUpNames(const std::vector<std::string>& names,
                           const std::string& noneText) override;
    void ShowLastSentFollowUp(const std::string& name) override;
    void ShowLastSentAt(const boost::posix_time::ptime& time) override;
    void ShowNextFollowUp(const std::string& name) override;
    void ShowSubscribedAt(const boost::posix_time::ptime& time) override;

    bool OnInvalidEmail(const std::string& reason) override;
    bool OnDuplicateEmail() override;

protected:
    void BuildPage() override;

private:
    void SplitFullName();
    // "Name Details" over the three name parts; on OK the full name joins those not empty.
    void EditNameDetails();

    MemberEditor& editor_;
    std::string first_, middle_, last_;
    int failedId_ = 0;
    std::string failure_;
    QLineEdit* email_ = nullptr;
    QLineEdit* fullName_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* subscribedAt_ = nullptr;
    QWidget* followUpGroup_ = nullptr;
    QComboBox* nextFollowUp_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* lastSent_ = nullptr;
    QLabel* sentAt_ = nullptr;
    QCheckBox* active_ = nullptr;
};

class CMemberFieldsPage : public CPropertyPageExt, public MemberEditorView {
public:
    // `manageFields` opens the subscriber fields dialog; empty hides the button.
    CMemberFieldsPage(MemberEditor& editor, std::function<void(QWidget*)> manageFields,
                      QWidget* parent = nullptr);

    void SaveValuesToEditor();
    void ShowCustomFields(const std::map<std::string, std::string>& fields) override;

protected:
    void BuildPage() override;

private:
    MemberEditor& editor_;
    std::function<void(QWidget*)> manageFields_;
    QWidget* form_ = nullptr;
    std::map<std::string, QLineEdit*> edits_;
};

class CMemberOptInInfoPage : public CPropertyPageExt, public MemberEditorView {
public:
    explicit CMemberOptInInfoPage(MemberEditor& editor, QWidget* parent = nullptr);

    void ShowOptInHeaders(const std::string& headers) override;
    // The header lines with CR LF line ends, as the copy button puts them on the clipboard.
    const std::string& ClipboardText() const { return clipboardText_; }

protected:
    void BuildPage() override;

private:
    MemberEditor& editor_;
    QTextBrowser* view_ = nullptr;
    std::string clipboardText_;
};
