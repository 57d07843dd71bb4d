#include "lists/SubscribersPageServices.h"

#include <QFileDialog>

namespace {

std::string ChooseImportFile(QWidget* owner)
{
    return QFileDialog::getOpenFileName(owner, "Import", QString(),
                                        "Supported formats (*.txt *.csv);;All Files (*)")
        .toStdString();
}

std::string ChooseExportFile(QWidget* owner)
{
    QFileDialog dialog(owner, "Export", QString(),
                       "Comma Separated Values (*.csv *.txt)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

SubscribersPageServices SubscribersPageServices::Defaults()
{
    SubscribersPageServices services;
    services.chooseImportFile = ChooseImportFile;
    services.chooseExportFile = ChooseExportFile;
    return services;
}
