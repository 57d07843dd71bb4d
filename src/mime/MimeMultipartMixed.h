// CMimeMultipartMixed: a body followed by attachments. In canonical form the body (a text part, a
// multipart/alternative or a multipart/related) stands first and the attachments behind it.
#pragma once

#include "mime/MimeMultipart.h"

class CMimeMultipartMixed : public CMimeMultipart {
public:
    // "Content-Type: multipart/mixed" with a new boundary, no parts.
    CMimeMultipartMixed();
    explicit CMimeMultipartMixed(EmptyHeaderTag) {}

    std::shared_ptr<CMimeEntity> Clone() const override;
    // Merges nested multiparts that may merge, gathers the text parts into an alternative when
    // there are both kinds (or puts the one text part first), and moves attachments to the end.
    void Normalize() override;
    // Any part but a text body part is added at the end. A text body part goes into an
    // alternative child that takes it, or joins a text child of its type; offered to a text child
    // of the other type, the text parts and the new one become a new alternative.
    bool AddPart(const std::shared_ptr<CMimeEntity>& part) override;
    // Puts the text into the related or alternative child, or replaces the text parts: HTML
    // becomes an alternative at the front, plain text one text/plain part. A related or
    // alternative child of received mail kept unparsed is passed over and stays as it came.
    void SetText(std::string_view text, bool isHtml) override;

private:
    void RemoveFirstPart(std::string_view mediaType, std::string_view subtype);
    void MergeNestedMultiparts();
    void GatherTextParts();
    void SetHtmlText(std::string_view html);
    void SetPlainText(std::string_view text);
};
