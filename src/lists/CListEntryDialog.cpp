/*
 * Cuts the text of one box into entries at the separators and runs each through the verifier.
 * Validate stops at the first refusal and points at the box; accept splits the text again and
 * collects the result for GetEntries. The separators are read at each split, so SetSeparators
 * counts until OK is pressed.
 */
#include "lists/CListEntryDialog.h"

#include "controls/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBoxId = 1393;

} // namespace

// The verifier is kept by reference and has to outlive the dialog.
CListEntryDialog::CListEntryDialog(const std::string& title, const std::string& prompt,
                                   QWidget* parent, Verifier& verifier)
    : CDialogExt(parent), verifier_(verifier)
{
    setObjectName("listEntryDialog");
    setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(prompt), this));
    box_ = new QPlainTextEdit(this);
    box_->setObjectName("entries");
    ShowStoredText(*box_, {});
    SetControlId(kBoxId, box_);
    layout->addWidget(box_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    box_->setFocus();
}

// A piece ends at any single byte found in separators. With the default set, "one;, two" gives
// "one" at the semicolon, nothing at the comma and the blank, and "two" from the check after the
// loop. Duplicates are kept.
std::vector<std::string> CListEntryDialog::SplitEntries(const std::string& text,
                                                        const std::string& separators)
{
    std::vector<std::string> entries;
    std::string entry;
    for (char character : text) {
        if (separators.find(character) == std::string::npos) {
            entry += character;
            continue;
        }
        if (!entry.empty())
            entries.push_back(entry);
        entry.clear();
    }
    if (!entry.empty())
        entries.push_back(entry);
    return entries;
}

std::vector<std::string> CListEntryDialog::Split() const
{
    return SplitEntries(EditedText(*box_), separators_);
}

// An empty box has no entries and passes. The message is cleared after a full pass, so text the
// verifier left for an accepted entry is not handed on.
void CListEntryDialog::Validate(int& id, std::string& message)
{
    for (const std::string& entry : Split()) {
        if (!verifier_.Verify(entry, message)) {
            id = kBoxId;
            return;
        }
    }
    message.clear();
}

void CListEntryDialog::accept()
{
    CDialogExt::accept();
    // Starts afresh, so a repeated OK does not double the entries. The verifier is asked again
    // here, and an entry it now refuses is left out.
    entries_.clear();
    std::string message;
    for (const std::string& entry : Split()) {
        if (verifier_.Verify(entry, message))
            entries_.push_back(entry);
    }
}
