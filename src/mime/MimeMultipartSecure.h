// CMimeMultipartSecure: multipart/signed and multipart/encrypted (RFC 1847). The parts are read
// like any multipart's, so the text and the attachments inside can be shown, but nothing merges
// into or out of such a part and its parts keep their order and form. While its parts and
// preamble are as they were parsed, it renders exactly the body it was parsed from, so a
// signature still verifies after the message is loaded and saved.
#pragma once

#include "mime/MimeMultipart.h"

#include <string>
#include <string_view>

class CMimeMultipartSecure : public CMimeMultipart {
public:
    explicit CMimeMultipartSecure(EmptyHeaderTag) {}

    std::shared_ptr<CMimeEntity> Clone() const override;
    // Nothing merges into it, and it merges into nothing.
    bool Append(const std::shared_ptr<CMimeEntity>& other) override;
    // The parts stay as they came.
    void Normalize() override {}
    void AppendTextTo(std::string& out) const override;
    bool ParseBody(std::string_view text, const HeaderLayout& layout) override;
    // Every part is taken as it is.
    bool AddPart(const std::shared_ptr<CMimeEntity>& part) override;
    // The text replaces the protected content (the first part), which is then protected no
    // more: a multipart first part takes the text itself; another becomes a text part, or an
    // alternative for HTML.
    void SetText(std::string_view text, bool isHtml) override;

    // "signed" or "encrypted": the subtypes this class stands for.
    static bool IsSecureSubtype(std::string_view subtype);

private:
    // The preamble and the parts' texts, to tell whether anything changed since parsing.
    std::string CurrentContent() const;

    std::string parsedBody_;    // the body as parsed, LF line ends, nothing trimmed
    std::string parsedContent_; // CurrentContent() right after parsing
};
