/*
 * Turns fields of a message header into plain lines through one shared helper that writes name,
 * colon and decoded value; the final trim removes the line break the helper leaves after the last
 * field.
 */
#include "engine/HeaderSummaries.h"

#include "utility/text/TrimText.h"

#include <array>

namespace {

std::string Trimmed(const std::string& text)
{
    return std::string(TrimWhiteSpace(text));
}

void AppendLine(std::string& text, const std::string& name, const HeaderField& field)
{
    text += name;
    text += ": ";
    text += DecodeFieldValue(field);
    text += '\n';
}

} // namespace

std::string FormatAllHeaderLines(const CMimeHeader& header)
{
    std::string text;
    for (const HeaderField& field : header)
        AppendLine(text, field.name, field);
    return Trimmed(text);
}

std::string FormatOriginalMessageSummary(const CMimeHeader& header)
{
    // The array, not the header, sets the order: a message with Subject before From still gives
    // From first.
    static constexpr std::array<const char*, 4> names{"From", "To", "Date", "Subject"};
    std::string text;
    for (const char* name : names) {
        auto field = header.Find(name);
        if (field == header.end())
            return "";
        AppendLine(text, name, *field);
    }
    return Trimmed(text);
}

std::string FormatReceivedHeaders(const CMimeHeader& header)
{
    std::string text;
    // Each search resumes from the field just found; starting over with Find would return the
    // first one for ever.
    for (auto field = header.Find("Received"); field != header.end();
         field = header.FindNext("Received", field))
        AppendLine(text, "Received", *field);
    return Trimmed(text);
}
