// The follow-up stage of the mail cycle, as the cycle's work: one follow-up run over the
// registry's mailing lists with a fresh messenger on the registry's blocked addresses, job store
// (the store of the job store slot, which serves the messenger) and templates, and the incoming
// mail manager for the lists' addresses. What the run leaves uncommitted goes with the messenger.
#pragma once

#include "engine/MailCycle.h"

// Fills the cycle's follow-up stage; the other stages stay as they are.
void AddFollowUpStage(MailCycleWork& work);
