// Writes what a commit of the Subscribers page removed and added into the list's action log:
// source "Manual", type Unsubscribe for a removal and Manual Add for an addition. The log is
// opened once per recorder and the actions go in a few thousand whole records per write, all
// stamped with the time of the commit, so a commit of a million members takes a few hundred
// writes, not a million.
#pragma once

#include "datalayer/CAction.h"
#include "datalayer/CMailingList.h"
#include "editors/MembersEditor.h"

#include <cstdint>
#include <optional>
#include <vector>

class ActionRecorderImpl : public MembersEditor::ActionRecorder {
public:
    explicit ActionRecorderImpl(DataLayer::CMailingList list) : list_(std::move(list)) {}

    void MemberRemoved(const std::string& email) override;
    void MemberAdded(const std::string& email) override;
    void Flush() override;

private:
    void Append(const std::string& email, DataLayer::CAction::Type type);

    DataLayer::CMailingList list_;
    std::optional<DataLayer::CActions> log_;
    std::optional<std::int64_t> time_;
    std::vector<DataLayer::ActionEntry> pending_;
};
