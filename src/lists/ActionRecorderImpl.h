// Writes what a commit of the Subscribers page removed and added into the list's action log:
// source "Manual", type Unsubscribe for a removal and Manual Add for an addition. The log is
// opened once per recorder and each action goes in as one whole record (one write), so a commit
// of a million members writes a million records, not five million pieces of them.
#pragma once

#include "datalayer/CAction.h"
#include "datalayer/CMailingList.h"
#include "editors/MembersEditor.h"

#include <optional>

class ActionRecorderImpl : public MembersEditor::ActionRecorder {
public:
    explicit ActionRecorderImpl(DataLayer::CMailingList list) : list_(std::move(list)) {}

    void MemberRemoved(const std::string& email) override;
    void MemberAdded(const std::string& email) override;

private:
    void Append(const std::string& email, DataLayer::CAction::Type type);

    DataLayer::CMailingList list_;
    std::optional<DataLayer::CActions> log_;
};
