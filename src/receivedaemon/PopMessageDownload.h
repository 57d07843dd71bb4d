// The lines of one retrieved message, as a POP3 answer brings them, taken into its file: up to
// the size limit, with the header handed to the headers function once it is complete.
#pragma once

#include "receivedaemon/PopMessageReceiver.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace ReceiveDaemon::Implementation {

class PopMessageDownload {
public:
    // `limit` in bytes: a line that would take the file past it is not written, and the
    // message counts as cut.
    PopMessageDownload(std::ostream& out, std::int64_t limit,
                       PopMessageReceiver::HeadersFunction headers, std::string uid);

    // Writes the line (with its line end; a long line may come in pieces). False once the
    // message is cut or the file cannot be written: the rest of the message is not wanted.
    bool Take(std::string_view line);
    // Hands a header that never ended (a message without a body, or one cut within its header)
    // to the headers function.
    void Finish();

    bool IsCut() const { return cut_; }
    bool WriteFailed() const { return !out_; }

private:
    void CollectHeader(std::string_view line);
    void ReportHeader();

    std::ostream& out_;
    std::int64_t limit_;
    std::int64_t written_ = 0;
    PopMessageReceiver::HeadersFunction headers_;
    std::string uid_;
    std::string header_;
    bool headerDone_ = false;
    bool atLineStart_ = true;
    bool cut_ = false;
};

} // namespace ReceiveDaemon::Implementation
