// The header of a message the send daemon reports as sent or failed. Every listener of the report
// needs it (the outgoing queue books the recipient, the engine logs the subject and books the
// list's action), and each runs on the sender thread while the file still lies in the queue; so
// the header is read from the file once a report and the other listeners take it from memory.
//
// The last header read is kept per thread with the file's identity (device, inode, size, change
// time): a later message stored under the same name is a different file and is read anew. A hit
// costs one stat instead of an open, a lock and a read.
#pragma once

#include "mime/MimeHeader.h"

#include <filesystem>

// False, with no fields and the reason as the last error, when the file cannot be read.
bool LoadSentMessageHeader(const std::filesystem::path& file, CMimeHeader& header);
