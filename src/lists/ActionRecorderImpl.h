// Writes what a commit of the Subscribers page removed and added into the list's action log:
// source "Manual", type Unsubscribe for a removal and Manual Add for an addition.
#pragma once

#include "datalayer/CMailingList.h"
#include "editors/MembersEditor.h"

class ActionRecorderImpl : public MembersEditor::ActionRecorder {
public:
    explicit ActionRecorderImpl(DataLayer::CMailingList list) : list_(std::move(list)) {}

    void MemberRemoved(const std::string& email) override;
    void MemberAdded(const std::string& email) override;

private:
    DataLayer::CMailingList list_;
};
