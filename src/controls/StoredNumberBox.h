// A box that shows a stored number and takes a typed one. Only what the person typed is held to
// the box's numbers: the text the box was given passes as it stands, even one outside them (an
// older program's value, a hand edit), and is then not stored again, so the value stays as it is.
#pragma once

#include "utility/text/NumberRange.h"

#include <QString>

#include <optional>
#include <string>

class QLineEdit;

class CStoredNumberBox {
public:
    CStoredNumberBox(QLineEdit* box, NumberRange numbers) : box_(box), numbers_(numbers) {}

    // Shows the stored value, and takes it as what the box holds untouched.
    void Show(const std::string& stored);
    void Show(int stored) { Show(std::to_string(stored)); }

    // The person changed the text since it was shown.
    bool Edited() const;
    // An edited text that is no number of the box's numbers; "what" names it in the message.
    std::optional<std::string> Refusal(std::string_view what) const;
    // The number to store: the box's text when it is one of the box's numbers; nothing for a
    // shown text that is not, which stays as it is stored.
    std::optional<int> Number() const;

    QLineEdit* Box() const { return box_; }

private:
    QLineEdit* box_;
    NumberRange numbers_;
    QString shown_;
};
