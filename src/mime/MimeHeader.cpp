/*
 * Keeps header fields in one ordered list and moves them between text, files and callers. Parsing
 * empties the list, feeds the lines to a joiner that fills it, and empties it again if a limit is
 * passed, so a refused header leaves no partial result. Lookups by name go through a scan that
 * ignores case; readers then decode the stored value, while the text writers copy it out as
 * stored. Rewriting a message combines these: the header text goes out first and the old body is
 * added behind it.
 */
#include "mime/MimeHeader.h"

#include "mime/HeaderLines.h"
#include "mime/EncodedWords.h"
#include "mime/HeaderParameters.h"
#include "mime/MessageLayout.h"
#include "utility/files/FileOperations.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"
#include "utility/files/TextFile.h"

#include <algorithm>

bool CMimeHeader::GetValue(std::string_view name, std::string* out) const
{
    if (!out)
        return false;
    // A missing field and one whose read form is empty both give "" here; HasField tells them
    // apart.
    auto field = Find(name);
    *out = field == end() ? std::string() : DecodeFieldValue(*field);
    return true;
}

std::string CMimeHeader::GetValue(std::string_view name) const
{
    std::string value;
    GetValue(name, &value);
    return value;
}

std::size_t CMimeHeader::Count(std::string_view name) const
{
    return static_cast<std::size_t>(
        std::count_if(fields_.begin(), fields_.end(), [name](const HeaderField& field) {
            return EqualsNoCaseAscii(field.name, name);
        }));
}

bool CMimeHeader::GetValueAt(std::string_view name, std::ptrdiff_t index, std::string* out) const
{
    // Counts down over the matches: for index 1 the first match lowers it to 0 and the second is
    // returned. A null out is allowed and turns the call into a test for existence.
    std::ptrdiff_t remaining = std::max<std::ptrdiff_t>(index, 0);
    for (auto field = Find(name); field != end(); field = FindNext(name, field)) {
        if (remaining-- == 0) {
            if (out)
                *out = DecodeFieldValue(*field);
            return true;
        }
    }
    SetLastErrorText(InvalidArgumentsText());
    return false;
}

bool CMimeHeader::SetValue(std::string_view name, std::string_view value)
{
    // Removal comes before the name check, so it also succeeds for a name that could not be
    // stored, or that no field has.
    if (value.empty()) {
        std::erase_if(fields_, [name](const HeaderField& field) {
            return EqualsNoCaseAscii(field.name, name);
        });
        return true;
    }
    if (!IsValidFieldName(name)) {
        SetLastErrorText("\"" + std::string(name) + "\" is no valid name of a header field.");
        return false;
    }
    auto found = std::find_if(fields_.begin(), fields_.end(), [name](const HeaderField& field) {
        return EqualsNoCaseAscii(field.name, name);
    });
    // The field is changed in place and so keeps its position in the header; only a new one goes
    // to the end.
    if (found != fields_.end())
        SetFieldValue(*found, value);
    else
        fields_.push_back(MakeHeaderField(name, value));
    return true;
}

bool CMimeHeader::GetText(std::string* out) const
{
    if (!out)
        return false;
    out->clear();
    AppendText(*out);
    return true;
}

std::string CMimeHeader::GetText() const
{
    std::string text;
    AppendText(text);
    return text;
}

// Stored values go out unchanged, folds included. The empty line that ends a header is not
// written; callers that need it add it themselves.
void CMimeHeader::AppendText(std::string& out) const
{
    for (const HeaderField& field : fields_) {
        out += field.name;
        out += ": ";
        out += field.value;
        out += '\n';
    }
}

namespace {

bool RefuseHeader(CMimeHeader::Fields& fields, const char* what, std::size_t limit)
{
    fields.clear();
    SetLastErrorMessage("The header of the message %s %zu; it is not read.", what, limit);
    return false;
}

bool RefuseTooManyFields(CMimeHeader::Fields& fields)
{
    return RefuseHeader(fields, "holds more fields than", kMaxHeaderFields);
}

} // namespace

bool CMimeHeader::Parse(std::string_view text)
{
    fields_.clear();
    std::size_t headerEnd = text.find("\n\n");
    std::string_view header =
        headerEnd == std::string_view::npos ? text : text.substr(0, headerEnd);
    // Checked before the first line is fed, so an oversized header costs no more than the search
    // for its end.
    if (header.size() > kMaxHeaderBytes)
        return RefuseHeader(fields_, "is longer in bytes than", kMaxHeaderBytes);
    HeaderLineJoiner joiner(fields_);
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t lineEnd = header.find('\n', start);
        if (lineEnd == std::string_view::npos)
            lineEnd = header.size();
        joiner.Feed(header.substr(start, lineEnd - start));
        // Tested after each line, so that reading stops soon after the limit is passed instead of
        // storing the rest first.
        if (fields_.size() > kMaxHeaderFields)
            return RefuseTooManyFields(fields_);
        start = lineEnd + 1;
    }
    // Finish completes the field still being joined, so the count has to be checked once more
    // behind it.
    joiner.Finish();
    return fields_.size() <= kMaxHeaderFields || RefuseTooManyFields(fields_);
}

bool CMimeHeader::ParseHeaderLines(const std::vector<std::string>& lines)
{
    fields_.clear();
    HeaderLineJoiner joiner(fields_);
    for (const std::string& line : lines) {
        joiner.Feed(line);
        if (fields_.size() > kMaxHeaderFields)
            return RefuseTooManyFields(fields_);
    }
    joiner.Finish();
    return fields_.size() <= kMaxHeaderFields || RefuseTooManyFields(fields_);
}

bool CMimeHeader::LoadFromFile(const std::filesystem::path& path)
{
    // Cleared up front because ParseHeaderLines is not reached when reading fails; otherwise the
    // old fields would survive the failure.
    fields_.clear();
    std::vector<std::string> lines;
    return ReadHeaderLines(path, lines) && ParseHeaderLines(lines);
}

bool CMimeHeader::WriteToFile(const std::filesystem::path& path) const
{
    return SaveStringToFileEx(GetText(), path);
}

bool CMimeHeader::ApplyToMessageText(std::string_view messageText, std::string* out) const
{
    if (!out)
        return false;
    // The result is built in a local and assigned last, so messageText may be a view of the string
    // that out points to.
    std::string text = GetText();
    text += '\n';
    std::size_t bodyStart = FindHeaderLayout(messageText).bodyStart;
    if (bodyStart != std::string_view::npos)
        text += messageText.substr(bodyStart);
    *out = std::move(text);
    return true;
}

bool CMimeHeader::RewriteMessageFile(const std::filesystem::path& source,
                                     const std::filesystem::path& target) const
{
    // Writing the header to the target would destroy the body still to be read if both were one
    // file. This return also comes before the deletion below, so the file stays.
    if (IsSamePath(source, target)) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    if (WriteToFile(target) && AppendMessageBody(source, target))
        return true;
    // The reason is saved first and set again afterwards, because deleting the target could
    // replace the last error with its own.
    std::string reason = GetLastErrorMessage();
    RetryDeleteFile(target);
    SetLastErrorText(reason);
    return false;
}

bool CMimeHeader::GetParameter(std::string_view fieldName, std::string_view parameterName,
                               std::string* out) const
{
    if (!out)
        return false;
    auto field = Find(fieldName);
    *out = field == end() ? std::string()
                          : GetHeaderParameter(UnfoldHeaderValue(field->value), parameterName);
    return true;
}

bool CMimeHeader::SetParameter(std::string_view fieldName, std::string_view parameterName,
                               std::string_view value)
{
    // Without such a field the old value is empty, and SetValue appends a new field holding just
    // what WriteParameter returns.
    auto field = Find(fieldName);
    std::string old = field == end() ? std::string() : UnfoldHeaderValue(field->value);
    return SetValue(fieldName, WriteParameter(old, parameterName, value));
}

CMimeHeader::const_iterator CMimeHeader::Find(std::string_view name) const
{
    return std::find_if(fields_.begin(), fields_.end(), [name](const HeaderField& field) {
        return EqualsNoCaseAscii(field.name, name);
    });
}

CMimeHeader::const_iterator CMimeHeader::FindNext(std::string_view name,
                                                  const_iterator position) const
{
    // Stepping past end() would be undefined, so a finished walk stays at end().
    if (position == end())
        return end();
    return std::find_if(std::next(position), end(), [name](const HeaderField& field) {
        return EqualsNoCaseAscii(field.name, name);
    });
}

CMimeHeader::const_iterator CMimeHeader::FindLast(std::string_view name) const
{
    auto found = std::find_if(fields_.rbegin(), fields_.rend(), [name](const HeaderField& field) {
        return EqualsNoCaseAscii(field.name, name);
    });
    // The base of a reverse iterator lies one past its element: for a match at index 2, base() is
    // at 3 and std::prev leads back to 2.
    return found == fields_.rend() ? end() : std::prev(found.base());
}

bool CMimeHeader::HasField(std::string_view name) const
{
    return Find(name) != end();
}
