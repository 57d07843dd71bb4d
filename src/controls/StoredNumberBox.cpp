/*
 * Tells a typed number from a stored one by comparing the box's text with the text last shown.
 */
#include "controls/StoredNumberBox.h"

#include <QLineEdit>

void CStoredNumberBox::Show(const std::string& stored)
{
    shown_ = QString::fromStdString(stored);
    // An unchanged text is left alone, so the cursor stays put.
    if (box_->text() != shown_)
        box_->setText(shown_);
}

bool CStoredNumberBox::Edited() const
{
    return box_->text() != shown_;
}

std::optional<std::string> CStoredNumberBox::Refusal(std::string_view what) const
{
    // Typing the shown text back counts as unedited, so it is not refused even when out of range.
    if (!Edited() || numbers_.Read(box_->text().toStdString()))
        return std::nullopt;
    return numbers_.Refusal(what);
}

std::optional<int> CStoredNumberBox::Number() const
{
    return numbers_.Read(box_->text().toStdString());
}
