/*
 * Fills the set of functions through which the Subscribers page opens its windows. Each one runs a
 * dialog and, where the page needs an answer, turns the result into a path, a flag or a list
 * index. Those that need the mailing lists or the data folder hold a reference to the registry and
 * ask it at the time of the call, so the registry must outlive the returned services.
 */
#include "lists/SubscribersPageServices.h"

#include "controls/FileDialogFolders.h"
#include "lists/CEditMemberDialog.h"
#include "lists/CFindMemberDialog.h"
#include "lists/CImportFromListDialog.h"
#include "lists/CListSelectionDialog.h"
#include "lists/CMemberCustomFieldsMgmntDialog.h"
#include "lists/CImportMembersDialog.h"

#include <QFileDialog>

namespace {

std::string ChooseImportFile(QWidget* owner)
{
    return RememberFileDialogFolder(
               FileDialogKind::members,
               QFileDialog::getOpenFileName(owner, "Import",
                                            FileDialogStartFolder(FileDialogKind::members),
                                            "Supported formats (*.txt *.csv);;All Files (*)"))
        .toStdString();
}

std::string ChooseExportFile(QWidget* owner)
{
    // A dialog object is used instead of the static save function because that one offers no
    // default suffix. With it, "members" is saved as "members.csv", while "members.txt" keeps its
    // own ending.
    QFileDialog dialog(owner, "Export", QString(),
                       "Comma Separated Values (*.csv *.txt)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    return RunFileDialog(dialog, FileDialogKind::members).toStdString();
}

} // namespace

SubscribersPageServices SubscribersPageServices::Defaults(EngineRegistry& registry)
{
    SubscribersPageServices services;
    services.chooseImportFile = ChooseImportFile;
    services.chooseExportFile = ChooseExportFile;
    services.runImportDialog = [&registry](const std::string& path, ImportMembersHost& host,
                                           QWidget* owner) {
        return RunImportMembersDialog(path, host, registry.GetDataFolder(), owner);
    };
    services.chooseSourceLists = [&registry](const DataLayer::CMailingList& list, QWidget* owner,
                                             std::vector<int>& chosen) {
        CImportFromListDialog dialog(list, registry.GetMailingLists(), owner);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Written only after OK; on cancel the caller's vector keeps its contents.
        chosen = dialog.GetSelectedLists();
        return true;
    };
    services.chooseTargetList = [&registry](const std::string& prompt,
                                            const DataLayer::CMailingList& exclude,
                                            QWidget* owner) {
        DataLayer::CMailingLists& lists = registry.GetMailingLists();
        CListSelectionDialog dialog(lists, -1, owner);
        // The caller passes the list object itself, so its entry in the registry's lists is found
        // by GUID to keep a list from being its own target.
        dialog.Exclude(lists.FindByGuid(exclude.GetGuid()));
        dialog.ExcludeListsWithoutMembers();
        dialog.SetPrompt(prompt);
        return dialog.exec() == QDialog::Accepted ? dialog.GetFirstSelection() : -1;
    };
    services.askFind = [](QWidget* owner, std::string& text, bool& emailOnly) {
        CFindMemberDialog dialog(owner);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.GetQueryText();
        // The dialog reports a full text search and the page expects the opposite, so a full text
        // search gives emailOnly = false.
        emailOnly = !dialog.IsFullTextSearch();
        return true;
    };
    services.editMember = [](MembersEditor& editor, int row, QWidget* owner) {
        // Any negative row, not just -1, creates a new member. The editor is declared before the
        // sheet, which uses it by reference, and so is destroyed after it.
        std::unique_ptr<MemberEditor> member =
            row < 0 ? editor.CreateNewMemberEditor() : editor.CreateMemberEditor(row);
        MemberDaemon::MemberRecordCollection members = editor.GetMembers();
        // The callback captures the collection object by value, so it does not depend on the local
        // variable.
        CEditMemberDialog sheet(
            *member, [members](QWidget* parent) { ManageSubscriberFields(members, parent); },
            owner);
        // The result is not looked at, and the page is not told whether the sheet was accepted or
        // cancelled.
        sheet.exec();
    };
    services.manageFields = [](MemberDaemon::MemberRecordCollection& members, QWidget* owner) {
        ManageSubscriberFields(members, owner);
    };
    return services;
}
