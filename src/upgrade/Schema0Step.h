// Step 0: the schema-0 data (per-list mail settings, message side files, generic custom columns,
// rules) brought to schema 1.
#pragma once

#include "upgrade/UpgradeDriver.h"

#include <string>

namespace Upgrade {

// Whether a data-folder file name is a message side file of schema 0 (its extension, in any
// case, one of fum, rte, wfr, ftr, hdr, mts).
bool IsOldMessageFileName(const std::string& fileName);
// Whether a custom-field column is one of the generic "Field<digits>" columns.
bool IsGenericFieldName(const std::string& name);

// Message side files of the data folder into templates named by the file name; a file that
// fails stays and is tried again by a rerun.
void UpgradeMessageFiles(ProgressHandler& progress);
// Generic custom-field columns that no member uses are dropped.
void DropEmptyGenericFields(ProgressHandler& progress);
// Built-in rules in place, "Lead Already Added Rule" of a mailing list stops processing, and
// every rule's column 7 cleared.
void UpgradeSchema0Rules(ProgressHandler& progress);

// All of step 0 in order, then schema 1 stored.
void UpgradeSchemaFrom0To1(ProgressHandler& progress);

// The old passwords of the list records wiped, bytes and all: the accounts hold them once step 0
// has stored its number. Not part of step 0, whose rerun must still find them to use the
// accounts of an earlier run again.
void BlankOldListPasswords();

} // namespace Upgrade
