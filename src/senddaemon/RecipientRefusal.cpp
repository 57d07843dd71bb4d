#include "senddaemon/RecipientRefusal.h"

#include "senddaemon/RefusedParty.h"

#include "utility/text/TextScanning.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace SendDaemon {

namespace {

constexpr std::array<std::string_view, 6> recipientCodes = {"5.1.1", "5.1.2",  "5.1.3",
                                                            "5.1.6", "5.1.10", "5.2.1"};

// "550 text", "550-text" or a bare "550".
bool IsRefusalLine(std::string_view line)
{
    return line.size() >= 3 && line[0] == '5' && IsDigitChar(line[1]) && IsDigitChar(line[2]) &&
           (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

// What follows a line's reply code and its separator.
std::string_view TextOf(std::string_view line)
{
    return line.size() > 4 ? line.substr(4) : std::string_view();
}

enum class LineCode { None, Recipient, Other };

// What the text after a line's reply code says: a code is read where the text begins with a digit
// (after blanks too, so that a code set off oddly still has its say); only one that stands right
// after the separator and is a recipient's code as a whole word counts as the recipient's.
LineCode CodeOf(std::string_view line)
{
    const std::string_view text = TextOf(line);
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos || !IsDigitChar(text[start]))
        return LineCode::None;
    const std::string_view word = text.substr(0, text.find(' '));
    const bool recipient =
        std::find(recipientCodes.begin(), recipientCodes.end(), word) != recipientCodes.end();
    return recipient ? LineCode::Recipient : LineCode::Other;
}

} // namespace

bool RefusesRecipientForGood(std::string_view reply)
{
    bool recipientCode = false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = reply.find('\n', begin);
        const std::string_view line =
            reply.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (!IsRefusalLine(line))
            return false;
        const LineCode code = CodeOf(line);
        // Some servers refuse the envelope sender under a recipient's code ("550 5.1.1
        // <list@example.test>: Sender address rejected"); the recipient's mailbox may well exist.
        if (code == LineCode::Other || RefusesTheSender(TextOf(line)))
            return false;
        recipientCode = recipientCode || code == LineCode::Recipient;
        if (end == std::string_view::npos)
            // A reply cut off before its final line has not said all it meant to.
            return recipientCode && (line.size() == 3 || line[3] == ' ');
        begin = end + 1;
    }
}

} // namespace SendDaemon
