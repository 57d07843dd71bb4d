/*
 * Keeps one MIME part as header fields plus a body that stays in its transfer encoding, with LF
 * line ends, until it is decoded or saved. Parse splits the text with FindHeaderLayout, reads the
 * header and then calls the virtual ParseBody; GetText joins the two halves again. GetDecodedBody
 * and SaveBodyToFile pick the decoder from Content-Transfer-Encoding and use sentForm_ where a
 * parsed body has one. The free functions decide which parts count as attachments and which fields
 * describe the part rather than the message.
 */
#include "mime/MimeEntity.h"

#include "mime/MimeAttachment.h"

#include "mime/AttachmentFileName.h"
#include "mime/EncodedWords.h"
#include "mime/HeaderParameters.h"
#include "utility/text/AsciiCase.h"
#include "utility/files/FileOpenMode.h"
#include "utility/runtime/LastError.h"
#include "utility/files/PathText.h"
#include "utility/files/RetryFile.h"
#include "utility/files/TextFile.h"
#include "utility/text/TrimText.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cinttypes>
#include <exception>
#include <set>
#include <span>

namespace {

// Expects LF line ends only; a CR LF in the input would come out as CR CR LF.
std::string WithCrLfLineEnds(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

// The value of the first field of that name as the Content-* readers need it: the stored value
// itself when it holds no encoded word (its folds then only count as white space), else the read
// form, kept in `scratch`. Reading the stored value saves decoding it for every question the
// parser asks about a part.
std::string_view ContentFieldValue(const CMimeHeader& header, std::string_view name,
                                   std::string& scratch)
{
    // The view returned points into the header or into `scratch`, so both must outlive it and the
    // header must not change meanwhile.
    auto field = header.Find(name);
    if (field == header.end())
        return {};
    if (field->value.find("=?") == std::string::npos)
        return field->value;
    scratch = DecodeFieldValue(*field);
    return scratch;
}

// The "Content-Transfer-Encoding" of the header is the named one (case ignored).
bool HasTransferEncoding(const CMimeHeader& header, std::string_view encoding)
{
    std::string scratch;
    return EqualsNoCaseAscii(TrimWhiteSpace(ContentFieldValue(header, "Content-Transfer-Encoding", scratch)),
                        encoding);
}

void RaiseIfFailed(bool succeeded)
{
    // The text comes from the last-error message, so this must directly follow the call whose
    // result it checks.
    if (!succeeded)
        ThrowZqkException(GetLastErrorMessage(), 0);
}

std::string ReadWholeFile(CRetryFile& file, const std::filesystem::path& path)
{
    std::uint64_t length = file.GetLength();
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    // One Read may return less than was asked for, so reading goes on until the length is reached.
    // A read of 0 before that ends the loop, and the short count becomes an exception instead of a
    // truncated attachment.
    while (done < bytes.size()) {
        std::size_t read = file.Read(bytes.data() + done, bytes.size() - done);
        if (read == 0)
            break;
        done += read;
    }
    if (done < bytes.size()) {
        char counts[96];
        std::snprintf(counts, sizeof counts, " (%zu of %" PRIu64 " bytes).", done, length);
        ThrowZqkException("The file \"" + path.string() + "\" could not be read whole" + counts, 0);
    }
    return bytes;
}

} // namespace

std::shared_ptr<CMimeEntity> CMimeEntity::Clone() const
{
    // Makes a plain CMimeEntity, so a subclass has to override it to keep its own type in the
    // copy. CMimeAttachment does, and IsAttachmentPart depends on that type.
    return std::make_shared<CMimeEntity>(*this);
}

bool CMimeEntity::Append(const std::shared_ptr<CMimeEntity>&)
{
    // A plain part holds no children, so it refuses one.
    return false;
}

void CMimeEntity::Normalize() {}

std::string CMimeEntity::GetText() const
{
    std::string text;
    AppendTextTo(text);
    return text;
}

void CMimeEntity::AppendTextTo(std::string& out) const
{
    // The size is an estimate of 64 characters per field, plus one for the empty line; it only
    // saves reallocations.
    out.reserve(out.size() + body_.size() + 64 * header_.size() + 1);
    header_.AppendText(out);
    out += '\n';
    out += body_;
}

bool CMimeEntity::Parse(std::string_view text)
{
    HeaderLayout layout = FindHeaderLayout(text);
    // The header must be read first, since ParseBody asks it for the transfer encoding. A bad
    // header throws, while the body reports through the result.
    ParseHeader(text.substr(0, layout.headerEnd));
    return ParseBody(text, layout);
}

bool CMimeEntity::ParseBody(std::string_view text, const HeaderLayout& layout)
{
    // With no empty line, or nothing after it, body_ keeps what it held.
    if (layout.bodyStart == std::string_view::npos || layout.bodyStart >= text.size())
        return true;
    std::string body;
    AppendWithLfLineEnds(body, TrimWhiteSpaceEnd(text.substr(layout.bodyStart)));
    // A quoted-printable soft break at the end keeps its LF; Base64 padding gets none, so a
    // Base64 body reads back as it was written.
    if (!body.empty() && body.back() == '=' && !HasTransferEncoding(header_, "base64"))
        body += '\n';
    body_ = std::move(body);
    return true;
}

std::string CMimeEntity::GetBody() const
{
    return body_;
}

void CMimeEntity::SetBody(std::string_view text)
{
    // Line ends are converted here but not in AppendBody or PrependBody, whose callers must pass
    // LF text.
    body_ = WithLfLineEnds(text);
}

void CMimeEntity::AppendBody(std::string_view text)
{
    body_ += text;
}

void CMimeEntity::PrependBody(std::string_view text)
{
    body_.insert(0, text);
}

void CMimeEntity::GetDecodedBody(ByteVector& bytes) const
{
    // The bytes are added to what the vector already holds. Line breaks inside Base64 carry no
    // data, so sentForm_ is not needed for it.
    if (HasTransferEncoding(header_, "base64")) {
        Base64DecodeAppend(body_, bytes);
        return;
    }
    if (!sentForm_) {
        if (HasTransferEncoding(header_, "quoted-printable"))
            QpDecodeToBytes(body_, bytes);
        else
            bytes.insert(bytes.end(), body_.begin(), body_.end());
        return;
    }
    // Undoes what CMimeAttachment::ParseBody did. The final LF returns before decoding, so that a
    // closing "=" is again a complete soft break. CR LF is restored after decoding, when the soft
    // breaks are gone: "a=\nb\n" first becomes "ab\n" and then "ab\r\n".
    std::string text = body_;
    if (sentForm_->finalLineEnd)
        text += '\n';
    if (HasTransferEncoding(header_, "quoted-printable"))
        text = QpDecode(text);
    if (sentForm_->crlfLineEnds)
        text = WithCrLfLineEnds(text);
    bytes.insert(bytes.end(), text.begin(), text.end());
}

std::string CMimeEntity::GetHeaderText() const
{
    std::string text;
    RaiseIfFailed(header_.GetText(&text));
    return text + "\n";
}

std::string CMimeEntity::GetHeaderValue(std::string_view name) const
{
    std::string value;
    RaiseIfFailed(header_.GetValue(name, &value));
    return value;
}

void CMimeEntity::SetHeaderValue(std::string_view name, std::string_view value)
{
    RaiseIfFailed(header_.SetValue(name, value));
}

void CMimeEntity::RemoveHeader(std::string_view name)
{
    // Relies on SetValue treating an empty value as removal.
    SetHeaderValue(name, "");
}

void CMimeEntity::ParseHeader(std::string_view headerText)
{
    RaiseIfFailed(header_.Parse(headerText));
}

void CMimeEntity::SetContentType(std::string_view value)
{
    SetHeaderValue("Content-Type", value);
}

std::string CMimeEntity::GetMediaType() const
{
    std::string scratch;
    std::string_view value = ContentFieldValue(header_, "Content-Type", scratch);
    std::size_t slash = value.find('/');
    // A missing type, or one without a slash, reads as "text"; GetMediaSubtype makes the same test
    // and answers "plain", so the two always agree on text/plain.
    if (value.empty() || slash == std::string_view::npos)
        return "text";
    return ToLowerAscii(TrimWhiteSpace(value.substr(0, slash)));
}

std::string CMimeEntity::GetMediaSubtype() const
{
    std::string scratch;
    std::string_view value = ContentFieldValue(header_, "Content-Type", scratch);
    std::size_t slash = value.find('/');
    if (value.empty() || slash == std::string_view::npos)
        return "plain";
    // A subtype ends at ";", and also at white space or a comment in values that miss the ";".
    std::size_t start = slash + 1;
    // For "image/ PNG (x)" the blank after the slash is skipped and the next blank ends the
    // subtype, giving "png". "text/;" gives an empty subtype.
    while (start < value.size() && IsWhiteSpaceChar(value[start]))
        ++start;
    std::size_t end = start;
    while (end < value.size() && value[end] != ';' && value[end] != '(' &&
           !IsWhiteSpaceChar(value[end]))
        ++end;
    return ToLowerAscii(value.substr(start, end - start));
}

std::string CMimeEntity::GetContentTypeParameters() const
{
    std::string value = GetHeaderValue("Content-Type");
    std::size_t semicolon = value.find(';');
    if (semicolon == std::string::npos)
        return {};
    // The leading semicolon stays: "text/plain; charset=utf-8" gives "; charset=utf-8".
    return std::string(TrimWhiteSpace(std::string_view(value).substr(semicolon)));
}

std::string CMimeEntity::GetContentId() const
{
    std::string value = GetHeaderValue("Content-ID");
    std::string_view id = TrimWhiteSpace(value);
    // Gives "a@b" for "<a@b>", the bare form that SetContentId takes and that image lookups
    // compare with.
    while (!id.empty() && id.front() == '<')
        id.remove_prefix(1);
    while (!id.empty() && id.back() == '>')
        id.remove_suffix(1);
    return std::string(id);
}

void CMimeEntity::SetContentId(std::string_view id)
{
    SetHeaderValue("Content-ID", "<" + std::string(id) + ">");
}

std::string CMimeEntity::GetDispositionFileName() const
{
    return FieldParameter("Content-Disposition", "filename");
}

std::string CMimeEntity::GetFileName() const
{
    // The disposition's name wins over those in Content-Type; each later place is asked only while
    // the name is still empty.
    std::string name = GetDispositionFileName();
    if (name.empty())
        name = FieldParameter("Content-Type", "name");
    if (name.empty())
        name = FieldParameter("Content-Type", "filename"); // where some mailers put it
    return name;
}

std::string CMimeEntity::FieldParameter(std::string_view fieldName, std::string_view name) const
{
    std::string value;
    // The result is not checked, so a failed lookup raises no exception here.
    header_.GetParameter(fieldName, name, &value);
    // Mailers write encoded words into quoted names; they are read once the value stands alone,
    // so what they decode to cannot change where it ends.
    return DecodeHeaderText(value, Utf8Words::repair);
}

void CMimeEntity::AttachFile(const std::filesystem::path& path)
{
    CRetryFile file(path, FileMode::modeRead | FileMode::shareDenyWrite);
    std::string bytes = ReadWholeFile(file, path);
    file.Close();
    // The "::" is needed: without it the member GetFileName would hide the free function that
    // takes a path.
    AttachBytes(::GetFileName(path).string(), bytes);
}

void CMimeEntity::AttachBytes(std::string_view fileName, std::string_view bytes)
{
    const std::string name(fileName);
    SetHeaderValue("Content-Type", AttachmentContentType(name));
    SetHeaderValue("Content-Disposition", AttachmentDisposition(name));
    SetHeaderValue("Content-Transfer-Encoding", "base64");
    // The qualified call is essential. CMimeAttachment overrides SetBody to do nothing, so a
    // virtual call would leave the file's content out.
    CMimeEntity::SetBody(Base64Encode(bytes));
    // The remembered line ends belong to the body just replaced.
    sentForm_.reset();
}

void CMimeEntity::SaveBodyToFile(const std::filesystem::path& path) const
{
    // A body with a sent form, or in Base64, is written as exact bytes. The others go out as text
    // with the LF line ends held in memory.
    if (sentForm_ || HasTransferEncoding(header_, "base64")) {
        ByteVector bytes;
        GetDecodedBody(bytes);
        WriteBytesToFile(bytes, path);
    } else if (HasTransferEncoding(header_, "quoted-printable")) {
        SaveStringToFile(QpDecode(body_), path);
    } else {
        SaveStringToFile(body_, path);
    }
}

void CMimeEntity::InheritHeaders(const CMimeEntity& other)
{
    // The names are collected before anything is added and the set is not extended in the loop. So
    // if this part has no "Received" field and the other has three, all three are copied; if it
    // has one, none is.
    std::set<std::string> present;
    for (const HeaderField& field : header_)
        present.insert(ToLowerAscii(field.name));
    for (const HeaderField& field : other.header_) {
        if (IsContentField(field.name) || present.count(ToLowerAscii(field.name)) != 0)
            continue;
        header_.AppendStoredField(field);
    }
}

void CMimeEntity::ForEachHeaderField(const HeaderFieldCallback& callback)
{
    // The loop runs over a copy, so the callback may change this part's header. Whatever standard
    // exception it throws leaves as the application's own exception with the message kept; header
    // changes made until then remain.
    CMimeHeader::Fields fields = header_.GetFields();
    try {
        for (const HeaderField& field : fields)
            callback(field.name, DecodeFieldValue(field));
    } catch (const std::exception& error) {
        SetLastErrorMessageFromException(&error);
        ThrowZqkException(GetLastErrorMessage(), 0);
    }
}

void CMimeEntity::RemoveNonContentFields()
{
    // One pass: removing the fields name by name would cost the square of their number.
    CMimeHeader kept;
    for (const HeaderField& field : header_) {
        if (IsContentField(field.name))
            kept.AppendStoredField(field);
    }
    // The kept fields retain their order and stored form.
    header_ = std::move(kept);
}

bool IsAttachmentPart(const CMimeEntity& part)
{
    // The tests run from the strongest sign to the weakest: the class, the disposition, then the
    // type. An image therefore counts even when marked inline. For the rest the subtype decides:
    // text/calendar and message/rfc822 count, text/html and message/delivery-status do not, and
    // neither does a multipart without an attachment disposition.
    if (dynamic_cast<const CMimeAttachment*>(&part))
        return true;
    std::string scratch;
    if (IsAttachmentDisposition(
            ContentFieldValue(part.GetHeader(), "Content-Disposition", scratch)))
        return true;
    std::string type = part.GetMediaType();
    if (type == "image" || type == "application" || type == "media" || type == "audio" ||
        type == "video")
        return true;
    // A forwarded message is a file to the reader too, and so is every text that is not read as
    // the message's text: a style sheet, a calendar entry, a table, a contact card.
    std::string subtype = part.GetMediaSubtype();
    if (type == "message")
        return subtype == "rfc822";
    return type == "text" && !IsBodyTextSubtype(subtype);
}

bool IsBodyTextSubtype(std::string_view subtype)
{
    return subtype == "plain" || subtype == "html" || subtype == "enriched" ||
           subtype == "richtext" || subtype == "rfc822-headers";
}

bool IsAttachmentPart(const std::shared_ptr<CMimeEntity>& part)
{
    return part && IsAttachmentPart(*part);
}

bool IsAttachmentDisposition(std::string_view value)
{
    std::string_view rest = TrimWhiteSpace(value);
    // Only the start is compared, so "Attachment; filename=x" matches; the length test keeps
    // shorter values out.
    return rest.size() >= 10 && EqualsNoCaseAscii(rest.substr(0, 10), "attachment");
}

bool IsContentField(std::string_view name)
{
    // InheritHeaders and RemoveNonContentFields both split a header by this test, so a field moved
    // to a new root is exactly one that the old root then drops.
    return name.size() >= 8 && EqualsNoCaseAscii(name.substr(0, 8), "Content-");
}

void WriteBytesToFile(const ByteVector& bytes, const std::filesystem::path& path)
{
    CRetryFile file(path, FileMode::modeCreate | FileMode::modeWrite);
    // Empty input still creates the file or empties an existing one; only the write is skipped.
    if (!bytes.empty())
        file.Write(bytes.data(), bytes.size());
    file.Close();
}
