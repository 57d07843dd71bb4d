// The account list of the Mail Settings pages: the list with its label, and Add, Delete and Edit
// below it, Delete and Edit enabled while exactly one account is selected.
#pragma once

#include <QString>

#include <functional>

class QListWidget;
class QPushButton;
class QWidget;

struct AccountListControls {
    QListWidget* list = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* remove = nullptr;
};

struct AccountListCommands {
    std::function<void()> add;
    std::function<void()> edit;
    std::function<void()> remove;
};

// Lays the controls out on the page; a double click edits. The list watches its keys through the
// page's event filter.
AccountListControls BuildAccountList(QWidget& page, const QString& listName, const QString& label,
                                     AccountListCommands commands);
