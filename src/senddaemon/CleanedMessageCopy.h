// The copy of a message file that an SMTP sender puts on the wire: the same body byte for byte
// under a header made from the file's own, from which everything private to this program (the
// "X-Zqk-*" instructions, "BCC", "Message-ID", trace lines) has been left out.
#pragma once

#include "mime/MimeHeader.h"

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace SendDaemon {

// The fields of `header` whose names are listed, in the order of the list: for each name once,
// the first field of that name when its value is not blank, in its stored form.
CMimeHeader KeepListedFields(const CMimeHeader& header, std::span<const std::string_view> names);

// Writes `target` (replacing it) as the header that `makeHeader` returns for the parsed header of
// `source`, in CR LF lines, an empty line, and the body of `source` (everything after its first
// empty line) unchanged. False with the reason as the last error; the target is then removed.
// The copy is a working file that lives for one attempt: it is not synced to the disk.
bool CopyMessageWithNewHeader(const std::filesystem::path& source, const std::filesystem::path& target,
                              const std::function<CMimeHeader(const CMimeHeader&)>& makeHeader);

} // namespace SendDaemon
