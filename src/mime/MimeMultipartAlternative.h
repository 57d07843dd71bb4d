// CMimeMultipartAlternative: one text in two forms. In canonical form it holds a text/plain part
// and a text/html part (or a multipart/related that carries the HTML), plain first, HTML last.
#pragma once

#include "mime/MimeMultipart.h"

class CMimeMultipartAlternative : public CMimeMultipart {
public:
    // "Content-Type: multipart/alternative" with a new boundary, no parts.
    CMimeMultipartAlternative();
    explicit CMimeMultipartAlternative(EmptyHeaderTag) {}

    std::shared_ptr<CMimeEntity> Clone() const override;
    // Adds a plain part made from the HTML when there is none, and puts the HTML last.
    void Normalize() override;
    // A text body part joins the first child of its type (Append) or is added; a
    // multipart/related is added; anything else is refused.
    bool AddPart(const std::shared_ptr<CMimeEntity>& part) override;
    // Replaces the parts with a plain and an HTML part made from the text.
    void SetText(std::string_view text, bool isHtml) override;

    // Adds a text/plain part converted from the text/html entity; false for other entities.
    bool AddPlainTextFromHtml(const std::shared_ptr<CMimeEntity>& entity);
};
