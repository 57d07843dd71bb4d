#include "controls/DialogHelp.h"

#include <QPushButton>
#include <QShortcut>

#include <mutex>

namespace {

std::mutex openerMutex; // guards opener
HelpOpener opener;

HelpOpener CurrentOpener()
{
    std::lock_guard lock(openerMutex);
    return opener;
}

} // namespace

void SetHelpOpener(HelpOpener newOpener)
{
    std::lock_guard lock(openerMutex);
    opener = std::move(newOpener);
}

bool HasHelpOpener()
{
    return static_cast<bool>(CurrentOpener());
}

bool OpenHelp(int helpContextId)
{
    HelpOpener open = CurrentOpener();
    if (!open)
        return false;
    open(helpContextId);
    return true;
}

QPushButton* MakeHelpButton(QWidget* dialog, int dialogId)
{
    auto* help = new QPushButton("Help", dialog);
    help->setObjectName("help");
    help->setAutoDefault(false);
    help->setEnabled(HasHelpOpener());
    QObject::connect(help, &QPushButton::clicked, dialog,
                     [dialogId] { OpenHelp(DialogHelpContext(dialogId)); });
    // F1 anywhere in the dialog does what its Help button does.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, dialog);
    f1->setObjectName("helpShortcut");
    QObject::connect(f1, &QShortcut::activated, help, &QPushButton::click);
    return help;
}
