/*
 * Rewrites text with CR CR LF line ends in three replacement passes, either in memory or for a
 * whole file. The file variant reads everything first and writes only when the sequence occurs.
 */
#include "receivedaemon/DoubledCarriageReturns.h"

#include "utility/runtime/LastError.h"

#include <cerrno>
#include <fstream>
#include <iterator>

namespace ReceiveDaemon::Implementation {

namespace {

// Copies the text in one pass from left to right and never searches what it has inserted. `from`
// must not be empty, or the search would not advance.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(from, start)) != std::string::npos;
         start = found + from.size()) {
        result.append(text, start, found - start);
        result.append(to);
    }
    result.append(text, start);
    text = std::move(result);
}

} // namespace

std::string RepairDoubledCarriageReturns(std::string text)
{
    if (text.find("\r\r\n") == std::string::npos)
        return text;
    // As text: every CR LF is a line end; a CR LF that remains came from CR CR LF and is a line
    // end of its own.
    ReplaceAll(text, "\r\n", "\n");
    // For example, "a\r\r\nb" is "a\r\nb" after the first pass, "a\n\nb" after this one and
    // "a\r\n\r\nb" after the last.
    ReplaceAll(text, "\r\n", "\n\n");
    ReplaceAll(text, "\n", "\r\n");
    return text;
}

bool RepairDoubledCarriageReturnsInFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        SetLastErrorText("Error reading file \"" + file.string() + "\": " + SystemErrorText(errno));
        return false;
    }
    if (text.find("\r\r\n") == std::string::npos)
        return true;
    // Opening truncates the file, so the whole text must already be in memory.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::string repaired = RepairDoubledCarriageReturns(std::move(text));
    out.write(repaired.data(), static_cast<std::streamsize>(repaired.size()));
    // Closing flushes the buffer, so a late write error still shows in the check below.
    out.close();
    if (!out) {
        SetLastErrorText("Error saving file \"" + file.string() + "\": " + SystemErrorText(errno));
        return false;
    }
    return true;
}

} // namespace ReceiveDaemon::Implementation
