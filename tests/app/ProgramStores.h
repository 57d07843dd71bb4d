// The program's engine over the test's data folder, put together as the program does it (its list
// pages and services registered), with two mailing lists that have a subscriber, an autoresponder,
// two incoming accounts and two outgoing servers.
#pragma once

#include "DialogWay.h"
#include "StoredValues.h"

#include "datalayer/CMailingList.h"
#include "editors/ReceiveDaemonEditor.h"
#include "editors/SendDaemonEditor.h"
#include "engine/EngineRegistry.h"
#include "jobdaemon/JobManager.h"

#include <cstdint>
#include <string>

class ProgramStores {
public:
    ProgramStores();

    EngineRegistry& registry;
    JobDaemon::JobManager& jobs;
    ReceiveDaemonEditor incoming;
    OutgoingMailSettingsEditor outgoing;
    DataLayer::CMailingList newsletter;
    DataLayer::CMailingList away;
    DataLayer::CMailingList tea;     // another list with a subscriber, to join or leave
    std::int64_t inboxId = -1;       // "Lists", the newsletter's
    std::int64_t secondInboxId = -1; // "Orders"
    std::string serverId;            // smtp.example.com
    std::string secondServerId;      // smtp2.example.com

    // Every value the program stores in the data folder; the record tables (lists, rules and
    // their companions) column by column.
    roundtrip::StoredValues Read() const;
};

// A new list of that kind, ready for use, named `name`.
DataLayer::CMailingList NewList(EngineRegistry& registry, const std::string& name, int kind);

// Made once for the test program and never destroyed, as the registry it fills.
ProgramStores& Program();

// The Options sheet over the program's stores, with the hooks the program gives it that reach
// settings; shown modally.
void ShowOptions();

// The windows that show stored numbers, opened modally as the program opens them: "Options",
// "Setup" (the first-run wizard), "Mail Settings" and "Newsletter" (its list sheet).
const std::map<std::string, roundtrip::Opener>& SettingsWindows();

// A follow-up of the newsletter added through its dialog, its message complete, so that OK takes
// it whatever else its dialog holds.
void AddCompleteFollowUp(const std::string& name);
