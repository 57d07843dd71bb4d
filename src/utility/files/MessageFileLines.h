// Line helpers for stored message files: skipping the header block and copying the body.
#pragma once

#include "utility/files/StdioFile.h"

// Reads lines until an empty line or the end of the file; the file is then positioned at the
// first line of the body.
void SkipHeaderLines(StdioFile& file);

// Writes every further line of `source` to `target`, each followed by "\n".
void CopyRemainingLines(StdioFile& source, StdioFile& target);
