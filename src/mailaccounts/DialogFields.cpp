#include "mailaccounts/DialogFields.h"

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
    const QString text = QString::fromStdString(value);
    if (edit->text() != text)
        edit->setText(text);
}
