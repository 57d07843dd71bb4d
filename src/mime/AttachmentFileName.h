// The header values that name an attached file. A printable ASCII name is put in quotes with "\"
// and the double quote escaped; any other name is written as RFC 2047 words inside the quotes of
// "Content-Type" and in the RFC 2231 form in "Content-Disposition", the two forms mail programs
// read. Control characters (CR and LF among them) never reach the header.
#pragma once

#include <string>
#include <string_view>

// The file's type by its extension (FileMimeType.h) and "; name=..." for the file name.
std::string AttachmentContentType(std::string_view fileName);
// "attachment; filename=..." or "attachment; filename*=utf-8''..." for the file name.
std::string AttachmentDisposition(std::string_view fileName);
