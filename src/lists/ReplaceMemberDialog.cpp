/*
 * Shows the existing and the new subscriber one above the other and offers four answers. Each
 * answer button stores its id in answer_ and then closes the dialog, and AskReplaceMember runs the
 * dialog and hands that id back. The "to All" ids have the same values, 1060 and 1059, as the ones
 * MakeReplaceConfirmation tests for, so they need no translation.
 */
#include "lists/ReplaceMemberDialog.h"

#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "utility/runtime/MessageBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFormLayout* Entry(QWidget* parent, const std::string& address, const std::string& name,
                   const char* prefix)
{
    auto* form = new QFormLayout;
    // Both come from the imported file as much as from the list.
    auto* addressLabel = new QLabel(parent);
    auto* nameLabel = new QLabel(parent);
    for (auto [label, text] : {std::pair{addressLabel, &address}, {nameLabel, &name}}) {
        SetPlainText(*label, *text);
        // A long entry wraps, or is cut at the edge, rather than widen the question off the screen.
        label->setWordWrap(true);
        // Ignored makes the layout disregard the label's own width; word wrap alone would not help
        // with a long address that has no place to break.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // The prefix keeps the two entries apart: "existing" gives existingAddress and existingName,
    // "new" gives newAddress and newName.
    addressLabel->setObjectName(QString(prefix) + "Address");
    nameLabel->setObjectName(QString(prefix) + "Name");
    form->addRow("Email: ", addressLabel);
    form->addRow("Name: ", nameLabel);
    return form;
}

} // namespace

// answer_ starts as IDCANCEL because Escape and the window's close button run none of the handlers
// below.
CReplaceMemberDialog::CReplaceMemberDialog(const ReplaceMemberNames& names, QWidget* parent)
    : QDialog(parent), answer_(IDCANCEL)
{
    setWindowTitle("Pursuivo");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("The mailing list contains a subscriber entry with the same "
                                 "email address as the entry to be added.",
                                 this));
    layout->addWidget(new QLabel("Would you like to replace the existing subscriber entry", this));
    layout->addLayout(Entry(this, names.existingAddress, names.existingName, "existing"));
    layout->addWidget(new QLabel("with this one?", this));
    layout->addLayout(Entry(this, names.newAddress, names.newName, "new"));

    auto* buttons = new QHBoxLayout;
    const struct {
        const char* text;
        const char* name;
        int id;
    } choices[] = {{"&Yes", "yes", IDYES},
                   {"&No", "no", IDNO},
                   {"Y&es to All", "yesToAll", kYesToAll},
                   {"N&o to All", "noToAll", kNoToAll}};
    for (const auto& choice : choices) {
        auto* button = new QPushButton(choice.text, this);
        button->setObjectName(choice.name);
        // Copied for the lambda, since the choices array is gone by the time a button is clicked.
        const int id = choice.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            answer_ = id;
            // No closes with accept() as well, so the result of exec() cannot tell the answers
            // apart; Answer() can.
            accept();
        });
        buttons->addWidget(button);
    }
    buttons->addWidget(MakeHelpButton(this, kReplaceMemberDialogId));
    layout->addLayout(buttons);
}

int AskReplaceMember(const std::string& existingAddress, const std::string& existingName,
                     const std::string& newAddress, const std::string& newName, QWidget* parent)
{
    // The braces fill ReplaceMemberNames in declaration order. All four are strings, so a swapped
    // pair would still compile.
    CReplaceMemberDialog dialog({existingAddress, existingName, newAddress, newName}, parent);
    dialog.exec();
    return dialog.Answer();
}
