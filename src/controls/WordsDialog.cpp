/*
 * Adds two radio buttons and a check box to the list editing dialog. The constructor loads them
 * through the caller's getters, and HandBack writes the rows and the flags back. The caller's word
 * list is held by reference, so it must outlive the dialog; this class changes it only in
 * HandBack.
 */
#include "controls/WordsDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kWordsLimit = 512;

// An empty function counts as false, so a caller may leave out a getter.
bool Read(const std::function<bool()>& get)
{
    return get && get();
}

// A flag without a setter is dropped silently.
void Write(const std::function<void(bool)>& set, bool value)
{
    if (set)
        set(value);
}

} // namespace

CWordsDialog::CWordsDialog(std::vector<std::string>& words, WordFlags flags,
                           const QString& caption, const QString& part, QWidget* parent)
    : CListEditDialog(parent, words, kWordsLimit,
                      "T&ype specific words or a phrase and click Add."),
      words_(words), flags_(std::move(flags)),
      any_(new QRadioButton(
          QString("Message %1 contains a&ny of the above words and phrases").arg(part), this)),
      all_(new QRadioButton(
          QString("Message %1 contains a&ll of the above words and phrases").arg(part), this)),
      onlyThese_(new QCheckBox(
          QString("Message %1 does not contain any &other text except the above words and "
                  "phrases")
              .arg(part),
          this))
{
    setWindowTitle(caption);
    any_->setObjectName("any");
    all_->setObjectName("all");
    onlyThese_->setObjectName("onlyThese");
    SetControlId(kAnyWordId, any_);
    SetControlId(kAllWordsId, all_);
    SetControlId(kOnlyTheseWordsId, onlyThese_);
    // Positions 0 to 2 put these three ahead of whatever the base class has already laid out
    // there.
    OptionsLayout()->insertWidget(0, any_);
    OptionsLayout()->insertWidget(1, all_);
    OptionsLayout()->insertWidget(2, onlyThese_);

    // One flag drives both radio buttons, so exactly one starts checked; without a getter it is
    // "any".
    const bool allWords = Read(flags_.getAll);
    all_->setChecked(allWords);
    any_->setChecked(!allWords);
    onlyThese_->setChecked(Read(flags_.getOnlyThese));
    regex_->setChecked(Read(flags_.getRegex));
}

QString CWordsDialog::EntryToAdd() const
{
    // The typed text is taken as it stands, with no check of its own.
    return Entry();
}

void CWordsDialog::HandBack()
{
    // Rebuilt from the rows instead of patched, so removals and order carry over; the text is
    // stored as UTF-8.
    words_.clear();
    for (const QString& row : Rows())
        words_.push_back(row.toStdString());
    Write(flags_.setAll, all_->isChecked());
    Write(flags_.setOnlyThese, onlyThese_->isChecked());
    Write(flags_.setRegex, regex_->isChecked());
}
