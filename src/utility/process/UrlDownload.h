// Downloading a web page into a text (update check, sample messages). HTTP and HTTPS only,
// redirects followed (at most ten, never to another protocol), TLS certificates and host names
// verified against the system's store, the proxy taken from the usual environment variables.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

struct DownloadTimeouts {
    std::chrono::seconds connect{30};
    // The transfer is abandoned when no byte arrives for this long (a server that accepts the
    // connection and never answers) ...
    std::chrono::seconds stalled{60};
    // ... or when the whole transfer takes longer than this.
    std::chrono::seconds total{600};
    // A body larger than this is refused as soon as it is announced or passed, and nothing of it
    // is kept: every page the program fetches is a few kilobytes.
    std::size_t maxBytes{4 << 20};
};

// True when the whole body of a 2xx response was read into `text` (`text` is emptied first).
// False for a failed connection or transfer, a time-out, a body over the bound, or a status other
// than 2xx; the reason, with the status for an HTTP error, is left as the calling thread's last
// error. The transfer is abandoned within about a second once `cancel` (when given) turns true or
// the program is asked to end (ProgramEnd.h), however slowly the server answers.
bool DownloadUrlToString(std::string_view agent, std::string_view address, std::string& text,
                         const DownloadTimeouts& timeouts = {},
                         const std::atomic<bool>* cancel = nullptr);

// "the answer is larger than 4 MB.": the reason a download over the bound gives.
std::string AnswerTooLargeText(const DownloadTimeouts& timeouts);
