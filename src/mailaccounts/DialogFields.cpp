/*
 * Creates named line edits and refreshes them from stored values, touching a field only when its
 * edited text differs from the value.
 */
#include "mailaccounts/DialogFields.h"

#include "controls/PlainText.h"

#include <QLineEdit>

QLineEdit* NamedEdit(QWidget* parent, const char* name, bool password)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

void ShowText(QLineEdit* edit, const std::string& value)
{
    if (EditedText(*edit) != value)
        ShowStoredText(*edit, value);
}
