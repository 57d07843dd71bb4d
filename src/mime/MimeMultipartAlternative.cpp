/*
 * Keeps a plain and an HTML form of one text side by side. SetText discards the parts and makes
 * both forms from one input, while Normalize derives only a missing plain form from the HTML
 * already there. Both hand their new parts to AddPart, which offers a text to the present children
 * before it adds one.
 */
#include "mime/MimeMultipartAlternative.h"

#include "mime/MimeText.h"
#include "utility/html/HtmlText.h"

namespace {

std::shared_ptr<CMimeText> NewTextPart(std::string_view contentType, std::string_view body)
{
    auto part = std::make_shared<CMimeText>();
    part->SetContentType(contentType);
    part->SetBody(body);
    return part;
}

} // namespace

CMimeMultipartAlternative::CMimeMultipartAlternative()
{
    InitializeHeader("multipart/alternative");
}

std::shared_ptr<CMimeEntity> CMimeMultipartAlternative::Clone() const
{
    return std::make_shared<CMimeMultipartAlternative>(*this);
}

void CMimeMultipartAlternative::Normalize()
{
    CMimeMultipart::Normalize();
    std::ptrdiff_t html = FindPart("text", "html");
    // Only direct children are searched, so an alternative whose HTML sits inside a
    // multipart/related gets no plain part here.
    if (html < 0)
        return;
    if (FindPart("text", "plain") < 0)
        AddPlainTextFromHtml(parts_[static_cast<std::size_t>(html)]);
    // A plain part just made stands behind the HTML: [html] became [html, plain] and now turns
    // into [plain, html].
    MoveHtmlToEnd();
}

bool CMimeMultipartAlternative::AddPart(const std::shared_ptr<CMimeEntity>& part)
{
    if (IsTextBodyPart(part)) {
        for (const auto& child : parts_) {
            if (child->Append(part))
                return true;
        }
        return PushPart(part);
    }
    if (part && part->GetMediaType() == "multipart" && part->GetMediaSubtype() == "related")
        return PushPart(part);
    return false;
}

void CMimeMultipartAlternative::SetText(std::string_view text, bool isHtml)
{
    // The children go before the text is read, so the view must not point into a body one of them
    // owns.
    RemoveAllParts();
    std::string plain;
    std::string html;
    if (isHtml) {
        html = text;
        // A failed conversion still yields a plain part, with an empty body.
        if (!HtmlToText(text, &plain))
            plain.clear();
    } else {
        plain = text;
        TextToHtml(text, &html, false);
    }
    AddPart(NewTextPart("text/plain", plain));
    AddPart(NewTextPart("text/html", html));
}

bool CMimeMultipartAlternative::AddPlainTextFromHtml(const std::shared_ptr<CMimeEntity>& entity)
{
    if (!entity || entity->GetMediaType() != "text" || entity->GetMediaSubtype() != "html")
        return false;
    std::string plain;
    if (!HtmlToText(entity->GetBody(), &plain))
        return false;
    auto part = std::make_shared<CMimeText>();
    part->SetBody(plain);
    return AddPart(part);
}
