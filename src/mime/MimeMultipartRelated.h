// CMimeMultipartRelated: an HTML body (a text/html part or a multipart/alternative) and the inline
// images it references by Content-ID. Setting a new text drops the images no other part mentions.
#pragma once

#include "mime/MimeMultipartMixed.h"

#include <string_view>

class CMimeMultipartRelated : public CMimeMultipartMixed {
public:
    // "Content-Type: multipart/related" with a new boundary, no parts.
    CMimeMultipartRelated();
    explicit CMimeMultipartRelated(EmptyHeaderTag tag) : CMimeMultipartMixed(tag) {}

    std::shared_ptr<CMimeEntity> Clone() const override;
    // The mixed rule, then RemoveUnreferencedImages.
    void SetText(std::string_view text, bool isHtml) override;
    // An image part becomes an attachment part whatever its disposition.
    std::shared_ptr<CMimeEntity> CreatePart(std::string_view text) override;

    // Removes every attachment child whose Content-ID no other (non-attachment) child mentions;
    // one with a Content-ID shorter than 3 characters is always removed.
    void RemoveUnreferencedImages();
    // A header value or the body of the entity, or of any part below it, contains the
    // identifier (case counts).
    static bool IsReferenced(std::string_view identifier,
                             const std::shared_ptr<CMimeEntity>& entity);
};
