/*
 * Writes a message to a stream while gathering its header on the side. Take must get the lines in
 * order, and Finish must follow the last one, so that the header is reported once even without an
 * empty line.
 */
#include "receivedaemon/PopMessageDownload.h"

#include <utility>

namespace ReceiveDaemon::Implementation {

PopMessageDownload::PopMessageDownload(std::ostream& out, std::int64_t limit,
                                       PopMessageReceiver::HeadersFunction headers, std::string uid)
    : out_(out), limit_(limit), headers_(std::move(headers)), uid_(std::move(uid))
{
}

bool PopMessageDownload::Take(std::string_view line)
{
    // A line that just reaches the limit still fits: with 1000 of 1024 bytes written, 24 more are
    // taken and 25 are not.
    if (written_ + static_cast<std::int64_t>(line.size()) > limit_) {
        cut_ = true;
        return false;
    }
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (!out_)
        return false;
    written_ += static_cast<std::int64_t>(line.size());
    if (!headerDone_)
        CollectHeader(line);
    atLineStart_ = line.ends_with('\n');
    return true;
}

// The header in LF line ends, up to the empty line that ends it.
void PopMessageDownload::CollectHeader(std::string_view line)
{
    // atLineStart_ still describes the piece before this one, since Take updates it only
    // afterwards.
    if (atLineStart_ && (line == "\r\n" || line == "\n")) {
        ReportHeader();
        return;
    }
    if (line.ends_with("\r\n")) {
        header_.append(line.substr(0, line.size() - 2));
        header_ += '\n';
    } else {
        header_.append(line);
    }
}

void PopMessageDownload::Finish()
{
    if (!headerDone_)
        ReportHeader();
}

void PopMessageDownload::ReportHeader()
{
    headerDone_ = true;
    if (headers_)
        headers_(header_, uid_);
}

} // namespace ReceiveDaemon::Implementation
