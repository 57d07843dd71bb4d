// Where the rule dialogs take their sample message from: the clipboard, or a message downloaded
// from the list's incoming account. Both hand back the text as the dialogs show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

// The clipboard's text; nothing when it holds none.
std::optional<std::string> ClipboardSampleText();
// Whether a download can be offered at all.
bool CanDownloadSampleMessage();
// The "Download Sample Message" dialog over the account; the chosen message's text with CRLF
// line breaks, nothing when cancelled. Raises CZqkException when the list reads from no account.
std::optional<std::string> DownloadSampleMessage(std::int64_t accountId, QWidget* owner);
