/*
 * Runs the exchange of commands and replies on a borrowed connection. The sending methods append
 * CR LF and write; Command and MaskedCommand then go straight on to ReadReply, while SendCommands
 * leaves the replies waiting for its caller. ReadReply fills the shared last-reply record as it
 * goes, and a result of 0 stands for an exchange that gave no usable code.
 */
#include "senddaemon/SmtpConversation.h"

#include "utility/net/ClientCodes.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TokenizeString.h"
#include "utility/text/TrimText.h"

namespace SendDaemon {

namespace {

constexpr std::size_t longestSmtpReplyLine = 260;
// Far more than any real server sends in one reply; a server that goes on is answering nonsense.
constexpr int mostReplyLines = 1000;

// Stops at the first character that is no digit, so "250-SIZE" gives 250 and a line without
// leading digits gives 0. The bound ends a long run of digits after six, at 999999 at most, so the
// int cannot overflow.
int LeadingNumber(std::string_view line)
{
    int number = 0;
    for (char c : line) {
        if (c < '0' || c > '9' || number > 99999)
            break;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

SmtpConversation::SmtpConversation(Utility::LineConnection& connection, SmtpLastReply& lastReply)
    : connection_(connection), lastReply_(lastReply)
{
}

int SmtpConversation::ReadReply(std::vector<std::string>* lines)
{
    std::string line;
    // Only the whole text is cleared: when no line arrives, the last line still holds what the
    // server said before.
    lastReply_.whole.clear();
    Utility::LineConnection::DeadlineScope deadline(connection_,
                                                    std::chrono::steady_clock::now() + connection_.IoTimeout());
    for (int count = 0; count < mostReplyLines; ++count) {
        if (connection_.ReadLine(line, longestSmtpReplyLine) != Utility::ClientCode::Success)
            return 0;
        std::string text(TrimWhiteSpaceEnd(line));
        lastReply_.line = TrimWhiteSpace(text);
        if (count > 0)
            lastReply_.whole += '\n';
        lastReply_.whole += text;
        if (lines)
            lines->push_back(text);
        // "250-SIZE" goes on to another line; "250 OK" and a bare "250" end the reply with 250,
        // and "25" ends it with 0.
        if (text.size() < 4 || text[3] != '-')
            return text.size() <= 2 ? 0 : LeadingNumber(text);
    }
    // What follows could be taken for the reply to the next command.
    connection_.Close();
    return 0;
}

int SmtpConversation::Command(std::string_view command, std::vector<std::string>* lines)
{
    std::string line(command);
    line += "\r\n";
    if (connection_.Send(line) != Utility::ClientCode::Success)
        return 0;
    return ReadReply(lines);
}

// The caller must then call ReadReply once for each command, in the same order, or later replies
// are matched to the wrong command.
bool SmtpConversation::SendCommands(const std::vector<std::string>& commands)
{
    std::string text;
    for (const std::string& command : commands) {
        text += command;
        text += "\r\n";
    }
    return connection_.Send(text) == Utility::ClientCode::Success;
}

int SmtpConversation::MaskedCommand(std::string_view command, std::string_view traceText)
{
    std::string line(command);
    line += "\r\n";
    std::string trace(traceText);
    trace += "\r\n";
    if (connection_.SendMasked(line, trace) != Utility::ClientCode::Success)
        return 0;
    return ReadReply();
}

SmtpExtensions SmtpExtensions::FromEhloReply(const std::vector<std::string>& lines)
{
    SmtpExtensions extensions;
    // The first line greets; each further one names an extension and its parameters.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].size() < 5)
            continue;
        // "250-AUTH LOGIN PLAIN" loses its first four characters and becomes "auth", "login",
        // "plain". Splitting at "=" as well lets the form "AUTH=LOGIN" name its mechanism too.
        auto words = Utility::TokenizeString(ToLowerAscii(std::string_view(lines[i]).substr(4)), " =");
        if (words.empty())
            continue;
        if (words.front() == "auth")
            extensions.authMechanisms.insert(words.begin() + 1, words.end());
        extensions.keywords.insert(words.front());
    }
    return extensions;
}

} // namespace SendDaemon
