// CMimeEntity: a node of the MIME tree, one part with its header fields and its body. It parses a
// part from MIME text and renders it back, gives typed access to the Content-* fields, and writes
// its body to a file. Text parts, attachments and multiparts derive from it (MimeText.h,
// MimeAttachment.h, MimeMultipart.h); CreateMimeEntity (MimeEntityFactory.h) makes the class a
// part's header asks for. Entities are handed around as std::shared_ptr<CMimeEntity>.
//
// The body is held as it stands in the message: still in its transfer encoding, with LF line
// ends. Header accessors throw CZqkException with the header's last error when it reports a
// failure.
#pragma once

#include "mime/MessageLayout.h"
#include "mime/MimeHeader.h"
#include "mime/TransferEncodings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Selects the constructors that make an entity without its default header fields, for the
// parser, which puts the parsed header in place.
struct EmptyHeaderTag {};
inline constexpr EmptyHeaderTag kEmptyHeader{};

class CMimeEntity : public std::enable_shared_from_this<CMimeEntity> {
public:
    CMimeEntity() = default;
    CMimeEntity(const CMimeEntity&) = default;
    CMimeEntity& operator=(const CMimeEntity&) = default;
    virtual ~CMimeEntity() = default;

    // A new entity of the same class, copied deeply: it shares no object with this one.
    virtual std::shared_ptr<CMimeEntity> Clone() const;
    // Merges the other part into this one; false (nothing changes) when the class cannot.
    virtual bool Append(const std::shared_ptr<CMimeEntity>& other);
    // Puts the part's children into their canonical order; nothing for a leaf.
    virtual void Normalize();
    // The header lines, an empty line and the body (multiparts: with their parts), LF line ends.
    std::string GetText() const;
    virtual void AppendTextTo(std::string& out) const;
    // Replaces the header with the text's header and, when the text has a non-empty body after
    // an empty line, the body with it: CR LF made LF and trailing white space removed (a final
    // "=" keeps its LF, so a quoted-printable soft break stays whole; not so Base64 padding).
    virtual bool Parse(std::string_view text);
    // The second half of Parse, for a text whose header this entity already holds.
    virtual bool ParseBody(std::string_view text, const HeaderLayout& layout);

    // The body for readers (the stored body here; decoded text for text parts, "" for
    // attachments) and the body setters (CR LF made LF here).
    virtual std::string GetBody() const;
    virtual void SetBody(std::string_view text);
    virtual void AppendBody(std::string_view text);
    virtual void PrependBody(std::string_view text);

    // The body as stored, in its transfer encoding.
    const std::string& GetStoredBody() const { return body_; }
    // The stored body decoded by its "Content-Transfer-Encoding" (quoted-printable, base64;
    // anything else as it stands), appended to `bytes`.
    void GetDecodedBody(ByteVector& bytes) const;

    const CMimeHeader& GetHeader() const { return header_; }
    void ReplaceHeader(CMimeHeader header) { header_ = std::move(header); }
    // Hands the header over, leaving this entity without fields.
    CMimeHeader TakeHeader() { return std::exchange(header_, {}); }
    // The header's fields followed by the empty line that ends them.
    std::string GetHeaderText() const;
    std::string GetHeaderValue(std::string_view name) const;
    // Replaces or adds the field; an empty value removes every field of that name.
    void SetHeaderValue(std::string_view name, std::string_view value);
    void RemoveHeader(std::string_view name);
    void ParseHeader(std::string_view headerText);

    void SetContentType(std::string_view value);
    // "text" and "plain" when "Content-Type" is absent or has no "/"; lower case, trimmed.
    std::string GetMediaType() const;
    std::string GetMediaSubtype() const;
    // "Content-Type" from its first ";" on, trimmed; "" when it has none.
    std::string GetContentTypeParameters() const;
    // "Content-ID" without its angle brackets; SetContentId adds them.
    std::string GetContentId() const;
    void SetContentId(std::string_view id);
    // The "filename" parameter of "Content-Disposition", encoded words decoded.
    std::string GetDispositionFileName() const;
    // That, or else the "name" (or "filename") parameter of "Content-Type".
    std::string GetFileName() const;

    // Fills the part with the file as an attachment: "Content-Type" the type of the file's
    // extension (FileMimeType.h) with the file's name, "Content-Disposition" attachment with the
    // name, Base64 body. The name is quoted, or encoded when it is not printable ASCII. Throws
    // FileException when the file cannot be opened and CZqkException when it cannot be read whole.
    void AttachFile(const std::filesystem::path& path);
    // The same for bytes read before, under the file name given.
    void AttachBytes(std::string_view fileName, std::string_view bytes);
    // Writes the stored body, decoded by its transfer encoding, to the file (replacing it).
    void SaveBodyToFile(const std::filesystem::path& path) const;

    // Takes over every field of the other part whose name this header lacks (as it was before
    // the call), except the Content-* fields; fields of one name are all taken, in order.
    void InheritHeaders(const CMimeEntity& other);
    // Calls the callback with each field's name and read form, over a copy of the field list so
    // the callback may change the header. An exception from the callback ends the walk: its text
    // becomes the last error and is thrown again as CZqkException.
    using HeaderFieldCallback =
        std::function<void(const std::string& name, const std::string& value)>;
    void ForEachHeaderField(const HeaderFieldCallback& callback);
    // Removes every field whose name does not begin with "Content-".
    void RemoveNonContentFields();

protected:
    // The parameter of the field (CMimeHeader::GetParameter) with encoded words decoded.
    std::string FieldParameter(std::string_view fieldName, std::string_view name) const;

    CMimeHeader header_;
    std::string body_;
    // How a read attachment's body was sent, so that decoding gives its bytes back: the line
    // ends its text had (memory holds LF), and the final line end, which the stored body leaves
    // to the delimiter that follows it when written.
    struct SentForm {
        bool crlfLineEnds = false;
        bool finalLineEnd = false;
    };
    std::optional<SentForm> sentForm_;
};

// True for a CMimeAttachment, and when "Content-Disposition" says attachment, or the media type is
// image, application, audio, video or media, or the part is message/rfc822, or text of a subtype
// that is not read as the message's text (IsBodyTextSubtype).
bool IsAttachmentPart(const CMimeEntity& part);
// "plain", "html", "enriched", "richtext" and "rfc822-headers" (lower case): text that is shown
// as the message's own.
bool IsBodyTextSubtype(std::string_view subtype);
bool IsAttachmentPart(const std::shared_ptr<CMimeEntity>& part);
// The value, leading white space removed, begins with "attachment" (any case).
bool IsAttachmentDisposition(std::string_view value);
// The name begins with "Content-" (any case).
bool IsContentField(std::string_view name);

// Creates or truncates the file and writes the bytes. Throws FileException.
void WriteBytesToFile(const ByteVector& bytes, const std::filesystem::path& path);
