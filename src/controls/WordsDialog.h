// "Subject Words" and "Body Words": edit the words or phrases a rule looks for in a message's
// subject or body, with whether all of them must occur, whether nothing else may, and whether
// they are regular expressions. The flags go back through the caller's functions on OK only.
#pragma once

#include "controls/ListEditDialog.h"

#include <functional>

class QRadioButton;

inline constexpr int kAnyWordId = 1082;
inline constexpr int kAllWordsId = 1081;
inline constexpr int kOnlyTheseWordsId = 1083;
inline constexpr int kSubjectWordsDialogId = 155;
inline constexpr int kBodyWordsDialogId = 156;

struct WordFlags {
    std::function<bool()> getOnlyThese;
    std::function<void(bool)> setOnlyThese;
    std::function<bool()> getAll;
    std::function<void(bool)> setAll;
    std::function<bool()> getRegex;
    std::function<void(bool)> setRegex;
};

class CWordsDialog : public CListEditDialog {
public:
    // `part` names the part of the message the words are looked for in: "subject" or "body".
    CWordsDialog(std::vector<std::string>& words, WordFlags flags, const QString& caption,
                 const QString& part, QWidget* parent = nullptr);

protected:
    QString EntryToAdd() const override;
    void HandBack() override;

private:
    std::vector<std::string>& words_;
    WordFlags flags_;
    QRadioButton* any_;
    QRadioButton* all_;
    QCheckBox* onlyThese_;
};

class CSubjectWordsDialog : public CWordsDialog {
public:
    CSubjectWordsDialog(std::vector<std::string>& words, WordFlags flags, QWidget* parent = nullptr)
        : CWordsDialog(words, std::move(flags), "Subject Words", "subject", parent)
    {
        AddHelpButton(kSubjectWordsDialogId);
    }
};

class CBodyWordsDialog : public CWordsDialog {
public:
    CBodyWordsDialog(std::vector<std::string>& words, WordFlags flags, QWidget* parent = nullptr)
        : CWordsDialog(words, std::move(flags), "Body Words", "body", parent)
    {
        AddHelpButton(kBodyWordsDialogId);
    }
};
