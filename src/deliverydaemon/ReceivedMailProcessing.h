// The processing stage of the mail cycle: every message that the download stage stored in the
// inbox goes through the rules of the lists bound to its incoming account
// (StoredMessageProcessor.h), with one rule filter and one messenger for the whole run over the
// registry's stores: the mailing lists, the incoming mail manager, blocked addresses, banned
// content, the template repository and the job store of the registry's job store slot.
#pragma once

#include "engine/ApplyRulesProgressHandler.h"
#include "engine/EngineRegistry.h"
#include "engine/MailCycle.h"

// The whole stage. `progress` (may be null) hears of each message and list. Throws the
// user-facing exception "User cancel" when the engine is paused or stopping, and, once every
// account had its turn, the first failure of a message or an account's walk.
void ProcessNewMessages(EngineRegistry& registry, ApplyRulesProgressHandler* progress);

// Fills the cycle's processing stage, reporting through the incoming mail manager's progress
// handler; the other stages stay as they are.
void AddProcessingStage(MailCycleWork& work);
