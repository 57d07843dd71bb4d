// The two stages of the mail cycle that talk to the POP3 servers, as the cycle's work: the
// download of new mail (DownloadStage.h) and the removal of processed mail (RemoveStage.h), both
// over the registry's mailing lists and incoming mail manager.
#pragma once

#include "engine/MailCycle.h"

// Fills the cycle's download and removal stages; the other stages stay as they are.
void AddIncomingMailStages(MailCycleWork& work);
