/*
 * Shows a modal text box and turns what was typed into a list of strings. OK leads to OnOk, which
 * splits the text and fills entries_ before accepting, so Entries() is ready once the dialog
 * closes; Cancel leaves it as it was.
 */
#include "gui/options/ListEntryDialog.h"

#include "controls/OkCancelButtons.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CListEntryDialog::CListEntryDialog(const QString& caption, const QString& prompt,
                                   std::string separators, QWidget* parent)
    : QDialog(parent), separators_(std::move(separators)), text_(new QPlainTextEdit(this))
{
    setWindowTitle(caption);
    setObjectName("listEntryDialog");
    text_->setObjectName("entries");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    layout->addWidget(text_);
    layout->addWidget(MakeOkCancelButtons(this, [this] { OnOk(); }));
}

// With ";" as separator, "a;;b" gives "a" from 0 to 1, nothing at 2 where end equals start, then
// "b" from 3 to the text's end at 4; start becomes 5 and the loop stops.
void CListEntryDialog::OnOk()
{
    entries_.clear();
    const std::string text = text_->toPlainText().toStdString();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(separators_, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            entries_.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    accept();
}
