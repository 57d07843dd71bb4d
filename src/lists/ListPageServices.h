// The windows and work of higher components that the rule and follow-up pages of a list's sheet
// use: the message editor and the test send of follow-ups live in the message editor component,
// which this one may not reach. The program's main fills the slots at start-up; a test fills them
// with its own. An empty slot leaves its command without effect.
#pragma once

#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CMessageInMem.h"
#include "engine/DataFieldsEnumerator.h"
#include "lists/DownloadSampleMessageDlg.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class MembersEditor;

struct ListPageServices {
    // The modal message editor over the message (a copy the caller keeps only on true),
    // offering the data fields given (null: the editor's own); true when the user accepted it.
    std::function<bool(DataLayer::CMessageInMem& message,
                       std::shared_ptr<CDataFieldsEnumerator> dataFields, QWidget* owner)>
        editMessage;
    // Asks for test addresses and sends each follow-up to them, looking the addresses up among
    // the list's members through the Subscribers page's editor (null without that page).
    std::function<void(const DataLayer::CMailingList& list,
                       const std::vector<DataLayer::CFollowUpInMem*>& followUps,
                       MembersEditor* members, QWidget* owner)>
        sendFollowUpTest;
    // The received-mail list of the "Download Sample Message" dialog (the shell's incoming
    // report narrowed to one account); empty: samples can be pasted but not downloaded.
    SampleMessageListFactory createSampleMessageList;
};

// The one set of slots of the process.
ListPageServices& GetListPageServices();
