/*
 * Builds a captioned list with Add, Delete and Edit buttons on a page and connects them to the
 * caller's commands. The page owns the widgets, so the returned pointers are valid only as long as
 * it lives.
 */
#include "mailaccounts/AccountListControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

AccountListControls BuildAccountList(QWidget& page, const QString& listName, const QString& label,
                                     AccountListCommands commands)
{
    AccountListControls controls;
    controls.list = new QListWidget(&page);
    controls.list->setObjectName(listName);
    // Events of the list reach the page's eventFilter first, which is where the page can act on
    // keys.
    controls.list->installEventFilter(&page);
    auto* add = new QPushButton("A&dd…", &page);
    add->setObjectName("add");
    controls.remove = new QPushButton("Dele&te", &page);
    controls.remove->setObjectName("delete");
    controls.edit = new QPushButton("&Edit…", &page);
    controls.edit->setObjectName("edit");
    // Both start disabled because a new list has no selection and the signal below comes only with
    // a change.
    controls.remove->setEnabled(false);
    controls.edit->setEnabled(false);
    // Captured by value, after all three pointers are set; a reference to the local would dangle
    // once this function returns.
    QObject::connect(controls.list, &QListWidget::itemSelectionChanged, &page, [controls] {
        const bool one = controls.list->selectedItems().size() == 1;
        controls.remove->setEnabled(one);
        controls.edit->setEnabled(one);
    });
    // The signal's item argument is dropped, since the command takes none and has to find the
    // selected account itself.
    QObject::connect(controls.list, &QListWidget::itemDoubleClicked, &page, commands.edit);
    QObject::connect(add, &QPushButton::clicked, &page, commands.add);
    QObject::connect(controls.edit, &QPushButton::clicked, &page, commands.edit);
    QObject::connect(controls.remove, &QPushButton::clicked, &page, commands.remove);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {add, controls.remove, controls.edit})
        buttons->addWidget(button);
    auto* caption = new QLabel(label, &page);
    caption->setBuddy(controls.list);
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(caption);
    // The stretch factor gives the list the spare height when the page grows.
    layout->addWidget(controls.list, 1);
    layout->addLayout(buttons);
    return controls;
}
