// CMimeMultipart: a MIME entity whose body is divided into child parts by a boundary. It holds the
// ordered list of children, renders it between delimiter lines and parses a body back into
// children. The concrete kinds (alternative, mixed, related) decide which parts they accept, how
// nested multiparts merge into them, their canonical order, and how a new message text replaces
// the text parts they hold.
//
// The body of a multipart is its preamble; the epilogue after the closing delimiter is kept apart
// and only written back. The boundary lives only in the "boundary" parameter of
// "Content-Type". Children are shared pointers, never null; copies (Clone) are deep.
//
// Nothing parsed is dropped: a part that a multipart refuses while it is parsed or merged is kept
// as a stray, and the enclosing multipart (or CreateMimeEntity at the top) takes it over.
#pragma once

#include "mime/MimeEntity.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CMimeMultipart : public CMimeEntity {
public:
    using PartList = std::vector<std::shared_ptr<CMimeEntity>>;

    ~CMimeMultipart() override = default;
    CMimeMultipart& operator=(const CMimeMultipart& other);

    // Merges the children of another multipart into this one, when the two kinds allow it: both
    // mixed, both related, both alternative, or the other holds one child and is no alternative.
    bool Append(const std::shared_ptr<CMimeEntity>& other) override;
    // Normalizes every child.
    void Normalize() override;
    // Header, preamble, the parts between delimiter lines, the closing delimiter line and the
    // epilogue the multipart was parsed with.
    void AppendTextTo(std::string& out) const override;
    // Preamble, children and epilogue from the body. False, keeping the whole body as the preamble, when
    // there is no empty line after the header or no delimiter line in the body.
    bool ParseBody(std::string_view text, const HeaderLayout& layout) override;

    // Takes the part when this kind accepts it.
    virtual bool AddPart(const std::shared_ptr<CMimeEntity>& part) = 0;
    // Makes the text (HTML when `isHtml`) the text this multipart holds.
    virtual void SetText(std::string_view text, bool isHtml) = 0;
    // A new entity parsed from a part's text; in a multipart/digest a part without a
    // "Content-Type" is given "message/rfc822", its type there.
    virtual std::shared_ptr<CMimeEntity> CreatePart(std::string_view text);

    std::size_t GetPartCount() const { return parts_.size(); }
    // Indexes run from 0 to GetPartCount() - 1; others throw std::out_of_range.
    std::shared_ptr<CMimeEntity> GetPart(std::size_t index) const;
    void RemovePart(std::size_t index);
    // Appends the part without any test.
    bool PushPart(std::shared_ptr<CMimeEntity> part);
    void RemoveAllParts() { parts_.clear(); }
    void MovePartToFront(std::size_t index);
    // The first child of that type and subtype (case ignored) that is no attachment; -1 if none.
    std::ptrdiff_t FindPart(std::string_view mediaType, std::string_view subtype) const;
    // Not null, media type text, subtype plain or html, and no attachment.
    static bool IsTextBodyPart(const std::shared_ptr<CMimeEntity>& entity);
    // From the last child to the first, every text body part the target accepts moves there.
    bool MoveTextPartsTo(CMimeMultipart& target);
    // Attachments go behind all other children, keeping their order.
    void MoveAttachmentsToEnd();
    // The first text/html child is taken out and added again; false when there is none.
    bool MoveHtmlToEnd();

    std::string GetBoundary() const;
    void SetBoundary(std::string_view boundary);
    // "Content-Type" becomes this type with a "type" parameter naming the given type.
    void SetTypeParameter(std::string_view mediaType, std::string_view subtype);
    // "--next_part" and a unique number.
    static std::string NewBoundary();

    // The parts refused while parsing or merging, handed over (the list is emptied).
    PartList TakeStrayParts();
    bool HasStrayParts() const { return !strays_.empty(); }

protected:
    CMimeMultipart() = default;
    CMimeMultipart(const CMimeMultipart& other);
    // Sets the own type and a new boundary: what a default constructor of each kind does.
    void InitializeHeader(std::string_view contentType);

    // AddPart, keeping a refused part as a stray.
    void Adopt(const std::shared_ptr<CMimeEntity>& part);
    // A parsed child: merged (Append) or adopted, with the strays it brings.
    void AddParsedPart(const std::shared_ptr<CMimeEntity>& part);
    // The parts of a parsed body, each by AddParsedPart while the message's budget of ruled
    // parts lasts, then as they come.
    void AddParsedParts(const std::vector<std::string_view>& texts);
    // Removes the child that is this object; false when it is not a child.
    bool RemovePartObject(const CMimeEntity* part);

    PartList parts_;
    PartList strays_;
    // The text after the closing delimiter: never shown, only written back after it.
    std::string epilogue_;
};
