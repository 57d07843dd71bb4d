// The MIME type of an attached file, from its name's extension: a table of the kinds of file that
// people commonly attach, so that readers open them with the right program instead of offering
// an unknown download.
#pragma once

#include <string>
#include <string_view>

// "application/pdf" for "Report.PDF"; "application/octet-stream" for an unknown or missing
// extension.
std::string MimeTypeForFileName(std::string_view fileName);

// The extension for a MIME type ("ics" for "text/calendar", case ignored): the table's first for
// the type; "txt" for another text type, "bin" for any other.
std::string ExtensionForMimeType(std::string_view type);
