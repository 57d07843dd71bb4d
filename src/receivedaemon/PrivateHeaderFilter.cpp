#include "receivedaemon/PrivateHeaderFilter.h"

#include "mime/MessageLayout.h"
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipartMixed.h"
#include "mime/MultipartScanner.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <cstring>
#include <optional>

namespace ReceiveDaemon {

namespace {

// Deeper than the parser goes (it keeps deeper parts unparsed), so that no part the parser reads
// a header of is left unfiltered; still bounded, so a crafted nesting cannot exhaust the stack.
constexpr int kMaxFilterDepth = 2 * kMaxMimeNestingDepth;

// Whether the text holds "x-zqk-" or "x-wq-" anywhere (case ignored): most messages do not, and
// are then passed on without being looked at further.
bool MayHoldPrivateHeader(std::string_view text)
{
    std::size_t position = 1;
    while (position < text.size()) {
        const void* dash = std::memchr(text.data() + position, '-', text.size() - position);
        if (!dash)
            return false;
        position = static_cast<std::size_t>(static_cast<const char*>(dash) - text.data());
        std::string_view candidate = text.substr(position - 1);
        if (StartsWithNoCase(candidate, "x-zqk-") || StartsWithNoCase(candidate, "x-wq-"))
            return true;
        ++position;
    }
    return false;
}

// The line at `start` with its line end; up to the end of the text when it has none.
std::string_view LineAt(std::string_view text, std::size_t start)
{
    std::size_t end = text.find('\n', start);
    return text.substr(start,
                       end == std::string_view::npos ? std::string_view::npos : end + 1 - start);
}

bool IsEmptyLine(std::string_view line)
{
    return line == "\n" || line == "\r\n";
}

// The name of the field that the line starts; none for a continuation line or a line without
// ":": the rule by which the parser joins header lines into fields (a name may hold blanks, and
// may be empty).
std::optional<std::string_view> FieldNameOf(std::string_view line)
{
    if (line.empty() || IsBlankOrTab(line.front()))
        return std::nullopt;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return TrimWhiteSpace(line.substr(0, colon));
}

class Filter {
public:
    explicit Filter(FilteredMessage& result) : result_(result) {}

    // Appends the part with its private fields removed.
    void FilterPart(std::string_view text, int depth)
    {
        std::size_t headerLinesEnd = CopyHeader(text);
        if (depth < kMaxFilterDepth && FilterMultipartBody(text, headerLinesEnd, depth))
            return;
        result_.text.append(text.substr(headerLinesEnd));
    }

private:
    // Appends the header lines of the part but those of private fields; returns where they end:
    // at the empty line that closes them, or at the end of the text.
    std::size_t CopyHeader(std::string_view text)
    {
        bool dropping = false;
        std::size_t position = 0;
        while (position < text.size()) {
            std::string_view line = LineAt(text, position);
            if (IsEmptyLine(line))
                break;
            if (std::optional<std::string_view> name = FieldNameOf(line)) {
                dropping = IsPrivateHeaderName(*name);
                if (dropping)
                    ++result_.removedFields;
            }
            if (!dropping)
                result_.text.append(line);
            position += line.size();
        }
        return position;
    }

    // When the part is a multipart whose body holds delimiters, appends the rest of the part
    // (from its empty line on) with every child filtered, and returns true.
    bool FilterMultipartBody(std::string_view text, std::size_t headerLinesEnd, int depth)
    {
        HeaderLayout layout = FindHeaderLayout(text);
        if (layout.bodyStart == std::string_view::npos)
            return false;
        CMimeMultipartMixed header(kEmptyHeader);
        header.ParseHeader(text.substr(0, layout.headerEnd));
        if (header.GetMediaType() != "multipart")
            return false;
        std::string_view body = text.substr(layout.bodyStart);
        MultipartLayout scan = ScanMultipartBody(body, header.GetBoundary());
        if (!scan.hasDelimiter)
            return false;
        result_.text.append(text.substr(headerLinesEnd, layout.bodyStart - headerLinesEnd));
        std::size_t copied = 0;
        for (const MultipartSection& section : scan.parts) {
            if (section.blank)
                continue; // copied as it stands with the text around it
            std::string_view part = section.text;
            auto offset = static_cast<std::size_t>(part.data() - body.data());
            result_.text.append(body.substr(copied, offset - copied));
            FilterPart(part, depth + 1);
            copied = offset + part.size();
        }
        result_.text.append(body.substr(copied));
        return true;
    }

    FilteredMessage& result_;
};

} // namespace

bool IsPrivateHeaderName(std::string_view name)
{
    if (name.size() == 9 && StartsWithNoCase(name, "x-wq-loop"))
        return false;
    return StartsWithNoCase(name, "x-zqk-") || StartsWithNoCase(name, "x-wq-");
}

FilteredMessage RemovePrivateHeaders(std::string_view text)
{
    FilteredMessage result;
    if (!MayHoldPrivateHeader(text)) {
        result.text.assign(text);
        return result;
    }
    result.text.reserve(text.size());
    Filter(result).FilterPart(text, 0);
    return result;
}

} // namespace ReceiveDaemon
