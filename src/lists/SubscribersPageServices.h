// The windows the Subscribers page opens that are not its own: file choosers, the import
// dialogs, and the dialogs of the member editor, find, list selection and field management.
// Each is a function the page calls; the defaults (SubscribersPageServices::Defaults) open the
// windows that exist, and a test or the sheet replaces any of them. An empty function leaves its
// command without effect.
#pragma once

#include "datalayer/CMailingList.h"
#include "editors/MembersEditor.h"
#include "engine/EngineRegistry.h"
#include "lists/ImportMembersHost.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

struct SubscribersPageServices {
    // A path, or "" when cancelled.
    std::function<std::string(QWidget* owner)> chooseImportFile;
    std::function<std::string(QWidget* owner)> chooseExportFile;
    // The import dialog over the file, handing the records to the host; true on OK.
    std::function<bool(const std::string& path, ImportMembersHost& host, QWidget* owner)>
        runImportDialog;
    // "Data Source": store indexes of the lists to import from; false when cancelled.
    std::function<bool(const DataLayer::CMailingList& list, QWidget* owner,
                       std::vector<int>& chosen)>
        chooseSourceLists;
    // The store index of the list to copy or move to, -1 when cancelled.
    std::function<int(const std::string& prompt, const DataLayer::CMailingList& exclude,
                       QWidget* owner)>
        chooseTargetList;
    // The text to find and whether only e-mail addresses are searched; false when cancelled.
    std::function<bool(QWidget* owner, std::string& text, bool& emailOnly)> askFind;
    // The subscriber sheet over the member of the row (-1: a new member).
    std::function<void(MembersEditor& editor, int row, QWidget* owner)> editMember;
    // The subscriber fields dialog over the list's members.
    std::function<void(MemberDaemon::MemberRecordCollection& members, QWidget* owner)>
        manageFields;

    // File choosers and the import dialogs of this component over the registry's data folder
    // and lists.
    static SubscribersPageServices Defaults(EngineRegistry& registry);
};
