// Steps 1 and 2: readable job names from the jobs' templates, and the member-removal part of
// "Lead Already Added Rule" made a rule of its own.
#pragma once

#include "upgrade/UpgradeDriver.h"

#include <string>

namespace Upgrade {

// The name a job of an older release gets from its old name, its template URI and the subject
// of its template.
std::string NewJobName(const std::string& oldName, const std::string& templateUri,
                       const std::string& subject);

// Every job renamed by NewJobName; a job whose template is gone ("No such template.") is
// deleted, any other failure to read a template ends the step.
void UpgradeSchemaFrom1To2(ProgressHandler& progress);

// Mailing lists: the record of "Lead Already Added Rule" becomes "Remove Only Members Rule" (not
// stopping processing), a new "Lead Already Added Rule" is made by the built-in set, and "Lead
// Removal Rule" stops testing the sender's addresses.
void UpgradeSchemaFrom2To3(ProgressHandler& progress);

} // namespace Upgrade
