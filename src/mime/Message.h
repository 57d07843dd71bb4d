// CMessage: the message value of the whole application. Received mail, templates, replies,
// broadcasts, follow-ups and queued outgoing files are all held as CMessage and passed by value;
// copies are deep and share no parts.
//
// It wraps the root of a MIME entity tree and the list of the attachment parts in that tree, and
// gives one vocabulary over it: the root's header fields, the message text as plain text or HTML,
// parsing and rendering, and the structural changes a text needs. The structure moves up as the
// message grows: a single text/plain part; with HTML, a multipart/alternative (plain first, HTML
// last); with inline images, a multipart/related around it; with attachments, a multipart/mixed
// around that. Setting plain text moves it back down.
//
// Text in memory has LF line ends; files are written with CR LF. A message is used by one thread
// at a time.
#pragma once

#include "mime/MimeEntity.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CMimeMultipartRelated;

class CMessage {
public:
    using EntityPtr = std::shared_ptr<CMimeEntity>;
    // Changes a text in place; the flag is true for an HTML body. Used to fill in merge fields.
    using TextTransform = std::function<void(std::string& text, bool isHtml)>;

    // An empty text/plain part (7bit) as root, no attachments.
    CMessage();
    CMessage(const CMessage& other);
    CMessage& operator=(const CMessage& other);
    ~CMessage() = default;

    // Replaces the message by the parsed MIME text. Throws CZqkException when the header cannot
    // be read; the message is then unchanged.
    void Parse(std::string_view text);
    // Reads and parses the whole file; false (the message unchanged) when it cannot be opened or
    // read, is empty, or does not parse.
    bool LoadFromFile(const std::filesystem::path& path);
    // Writes GetText with CR LF line ends, replacing the file; false when it cannot be written.
    bool SaveToFile(const std::filesystem::path& path) const;
    // The whole MIME text, LF line ends.
    std::string GetText() const;

    EntityPtr GetRoot() const;
    // Makes the part the root after it takes over the old root's non-Content header fields that
    // it lacks.
    void SetRoot(EntityPtr part);
    // Makes the part the root as it is.
    void AssignRoot(EntityPtr part);
    // Normalizes a multipart root; a root left with one child gives way to that child.
    void Simplify();
    bool IsRootType(std::string_view mediaType, std::string_view subtype) const;

    // The root's header fields and the empty line after them.
    std::string GetHeaderText() const;
    // The root's first field of that name, unfolded and decoded; "" when absent.
    std::string GetHeader(std::string_view name) const;
    // Replaces or adds the root's field; an empty value removes it.
    void SetHeader(std::string_view name, std::string_view value);
    void RemoveHeader(std::string_view name);

    std::string GetFrom() const { return GetHeader("From"); }
    std::string GetTo() const { return GetHeader("To"); }
    std::string GetCC() const { return GetHeader("CC"); }
    std::string GetReplyTo() const { return GetHeader("Reply-To"); }
    std::string GetSubject() const { return GetHeader("Subject"); }
    std::string GetDate() const { return GetHeader("Date"); }
    void SetFrom(std::string_view value) { SetHeader("From", value); }
    void SetTo(std::string_view value) { SetHeader("To", value); }
    void SetCC(std::string_view value) { SetHeader("CC", value); }
    void SetReplyTo(std::string_view value) { SetHeader("Reply-To", value); }
    void SetSubject(std::string_view value) { SetHeader("Subject", value); }
    // The bare address ("(none)" when there is none) and the display name of the first mailbox of
    // "From" or "To", read from the field as it stands before any name is decoded.
    std::string GetFromAddress() const;
    std::string GetToAddress() const;
    std::string GetFromName() const;
    std::string GetToName() const;

    // The tree has no text/html part.
    bool IsPlainText() const;
    bool HasHtml() const { return !IsPlainText(); }
    // The decoded text/html body, else the text/plain body, else "".
    std::string GetBody() const;
    // The non-blank text/plain body (inside the multipart/alternative when there is one), else
    // the HTML body converted to text, else "".
    std::string GetPlainText() const;
    // Makes the text the message text, moving the structure up or down as needed.
    void SetBody(std::string_view text, bool isHtml);
    // Adds the text at the end (before "</body>") or at the start (after "<body>") of the message
    // text; the message becomes HTML when either side is HTML.
    void AppendText(std::string_view text, bool isHtml);
    void PrependText(std::string_view text, bool isHtml);
    // Applies the transform to every header field of the root (rewriting only those it changes,
    // each in its place; one changed to "" is removed) and to the plain and HTML bodies. Always
    // true.
    bool TransformText(const TextTransform& transform);
    // Turns the message into plain text, keeping attachments of a mixed root behind it and
    // dropping inline images. False, the message unchanged, when it cannot.
    bool ReduceToPlainText();

    // Attachments: the attachment parts of the tree in tree order. Indexes run from 0 to
    // GetAttachmentCount() - 1; any other throws CZqkException with the internal-error text.
    std::size_t GetAttachmentCount() const { return attachments_.size(); }
    EntityPtr GetAttachment(std::size_t index) const;
    // The attachment's file name (CMimeEntity::GetFileName) cut to a safe file name
    // (SafeFileNameFromMessage); a part without one is named by its number and type:
    // "attachment-2.ics".
    std::string GetAttachmentFileName(std::size_t index) const;
    // Adds the file as an attachment, wrapping the message in a multipart/mixed when it has
    // none. Throws FileException when the file cannot be read.
    void AddAttachment(const std::filesystem::path& path);
    // Removes the attachment from the multipart that holds it; a mixed part left with the body
    // alone gives way to it.
    void RemoveAttachment(std::size_t index);
    // Adds the bytes of a file read before as an inline image of the HTML body (in a
    // multipart/related), named `fileName`, and returns its new Content-ID, which the HTML refers
    // to as "cid:" + id. The image is dropped by the next SetBody whose text does not mention the
    // id. Not counted as an attachment until the message is parsed again.
    std::string AddEmbeddedImage(std::string_view fileName, std::string_view bytes,
                                 std::string_view contentType);
    // Writes the inline image with that Content-ID into the folder and returns the file's path.
    // The file name is the part's own, cut to a safe name inside the folder, or a generated one.
    // Throws CZqkException "Image not found." or "Unable to save the image.".
    std::filesystem::path SaveImage(std::string_view contentId,
                                    const std::filesystem::path& folder);

private:
    // The first entry of the root's field of that name that is not empty, its name decoded.
    EmailAddress FirstMailbox(std::string_view fieldName) const;
    void InsertText(std::string_view text, bool isHtml, bool atEnd);
    void CollectAttachments();
    bool ReduceMixedToPlainText();
    std::shared_ptr<CMimeMultipartRelated> MakeRelated();
    EntityPtr FindImageByContentId(std::string_view contentId) const;
    static std::string NewContentId();
    static std::string EnsurePartFileName(CMimeEntity& part);

    EntityPtr root_;
    std::vector<EntityPtr> attachments_;
};

// Depth first, the first part of that type and subtype (case ignored) that is no attachment;
// null when there is none.
std::shared_ptr<CMimeEntity> FindMimePart(const std::shared_ptr<CMimeEntity>& part,
                                          std::string_view mediaType, std::string_view subtype);
