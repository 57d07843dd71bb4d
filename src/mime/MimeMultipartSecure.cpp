/*
 * Writes a received signed or encrypted body back as it came, apart from line ends, because a
 * signature covers the exact text and a new rendering could break it. ParseBody keeps the body
 * text and a snapshot of the parsed content. AppendTextTo compares that snapshot with the present
 * state and reuses the text while they match, so code that edits a part need not report it.
 */
#include "mime/MimeMultipartSecure.h"

#include "mime/MimeMultipartAlternative.h"
#include "mime/MimeText.h"

std::shared_ptr<CMimeEntity> CMimeMultipartSecure::Clone() const
{
    return std::make_shared<CMimeMultipartSecure>(*this);
}

bool CMimeMultipartSecure::Append(const std::shared_ptr<CMimeEntity>&)
{
    return false;
}

bool CMimeMultipartSecure::AddPart(const std::shared_ptr<CMimeEntity>& part)
{
    return part && PushPart(part);
}

bool CMimeMultipartSecure::ParseBody(std::string_view text, const HeaderLayout& layout)
{
    if (!CMimeMultipart::ParseBody(text, layout))
        return false;
    parsedBody_ = WithLfLineEnds(text.substr(layout.bodyStart));
    // Taken after the base class has filled the parts, and from their rendering, since that may
    // differ from the received text.
    parsedContent_ = CurrentContent();
    return true;
}

void CMimeMultipartSecure::AppendTextTo(std::string& out) const
{
    if (parsedBody_.empty() || CurrentContent() != parsedContent_) {
        CMimeMultipart::AppendTextTo(out);
        return;
    }
    header_.AppendText(out);
    out += '\n';
    out += parsedBody_;
}

std::string CMimeMultipartSecure::CurrentContent() const
{
    std::string content = body_;
    for (const auto& part : parts_) {
        // Separates the pieces: without it the parts "ab", "c" and "a", "bc" would compare equal.
        content += '\0';
        part->AppendTextTo(content);
    }
    return content;
}

void CMimeMultipartSecure::SetText(std::string_view text, bool isHtml)
{
    if (!parts_.empty()) {
        if (auto* inner = dynamic_cast<CMimeMultipart*>(parts_.front().get())) {
            inner->SetText(text, isHtml);
            return;
        }
    }
    std::shared_ptr<CMimeEntity> content;
    if (isHtml) {
        auto alternative = std::make_shared<CMimeMultipartAlternative>();
        alternative->SetText(text, true);
        content = alternative;
    } else {
        auto plain = std::make_shared<CMimeText>();
        plain->SetBody(text);
        content = plain;
    }
    // Only the first part is replaced and later ones stay; AddPart would put the text behind them.
    if (parts_.empty())
        parts_.push_back(content);
    else
        parts_.front() = content;
}

bool CMimeMultipartSecure::IsSecureSubtype(std::string_view subtype)
{
    return subtype == "signed" || subtype == "encrypted";
}
