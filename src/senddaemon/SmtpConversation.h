// The command-and-reply exchange of an SMTP session over a line connection: replies are read
// line by line (at most 260 bytes each) up to the line whose fourth character is not "-"; each
// line read becomes the session's last reply line, and joins the lines of the reply read so far.
// A whole reply, however many lines it has, must come within one I/O time-out of the connection.
// Also the service extensions an EHLO reply names.
#pragma once

#include "utility/net/LineConnection.h"
#include "utility/text/AsciiCase.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace SendDaemon {

// What the server said last: the last line received, without blanks and line end at its ends
// (for error texts), and all lines of the last reply read, joined by "\n" without their line
// ends (a refusal is judged by all it says, not by its last line alone).
struct SmtpLastReply {
    std::string line;
    std::string whole;

    void Clear()
    {
        line.clear();
        whole.clear();
    }
};

class SmtpConversation {
public:
    SmtpConversation(Utility::LineConnection& connection, SmtpLastReply& lastReply);

    // The reply's code: the number that starts its last line; 0 when no reply came, the last
    // line has 2 characters or less, or the server would not stop sending continuation lines.
    // `lines` receives the reply's lines without their line ends.
    int ReadReply(std::vector<std::string>* lines = nullptr);
    // Sends the command with CR LF and reads the reply; 0 when the command could not be sent.
    int Command(std::string_view command, std::vector<std::string>* lines = nullptr);
    // Sends the commands, each with CR LF, in one write without reading any reply (for a server
    // that offers PIPELINING); false when they could not be sent.
    bool SendCommands(const std::vector<std::string>& commands);
    // Command() that shows `traceText` in the trace in place of the command: for credentials.
    int MaskedCommand(std::string_view command, std::string_view traceText);
    // The last line received, without blanks and line end at its ends.
    const std::string& LastReply() const { return lastReply_.line; }

private:
    Utility::LineConnection& connection_;
    SmtpLastReply& lastReply_;
};

// The keywords of an EHLO reply and the AUTH mechanisms it offers, compared without case.
struct SmtpExtensions {
    std::set<std::string> keywords;       // lower case
    std::set<std::string> authMechanisms; // lower case

    static SmtpExtensions FromEhloReply(const std::vector<std::string>& lines);
    bool Has(std::string_view keyword) const { return keywords.count(ToLowerAscii(keyword)) > 0; }
    bool OffersAuth(std::string_view mechanism) const { return authMechanisms.count(ToLowerAscii(mechanism)) > 0; }
};

inline bool IsPositiveCompletion(int replyCode)
{
    return replyCode >= 200 && replyCode <= 299;
}

} // namespace SendDaemon
