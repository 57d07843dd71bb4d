/*
 * Keeps a message body in front of its attachments and folds loose text parts into one
 * alternative. AddPart decides where a new text goes as it arrives; Normalize puts the whole list
 * in order, children first, then merging, text and attachments. SetText hands the text to a
 * related child if there is one; otherwise HTML refills an alternative child, while plain text
 * takes its place. CMimeMultipartRelated inherits these rules, so a change here reaches it too.
 */
#include "mime/MimeMultipartMixed.h"

#include "mime/MimeMultipartAlternative.h"
#include "mime/MimeMultipartRelated.h"
#include "mime/MimeText.h"

#include <algorithm>
#include <vector>

namespace {

// The first child of that type and subtype that is an object of the class that handles it; a
// received part of that type kept unparsed (it had no delimiter) is passed over.
template <typename Kind>
std::shared_ptr<Kind> FindPartOfKind(const CMimeMultipart& multipart, std::string_view subtype)
{
    for (std::size_t index = 0; index < multipart.GetPartCount(); ++index) {
        std::shared_ptr<CMimeEntity> part = multipart.GetPart(index);
        auto kind = std::dynamic_pointer_cast<Kind>(part);
        // The class alone is not enough: the header must name the type too, and an attached
        // multipart does not count as the body.
        if (kind && part->GetMediaType() == "multipart" && part->GetMediaSubtype() == subtype &&
            !IsAttachmentPart(*part))
            return kind;
    }
    return nullptr;
}

} // namespace

CMimeMultipartMixed::CMimeMultipartMixed()
{
    InitializeHeader("multipart/mixed");
}

std::shared_ptr<CMimeEntity> CMimeMultipartMixed::Clone() const
{
    return std::make_shared<CMimeMultipartMixed>(*this);
}

void CMimeMultipartMixed::Normalize()
{
    CMimeMultipart::Normalize();
    MergeNestedMultiparts();
    GatherTextParts();
    // Comes last because the step before may add an alternative at the end: with an attached pdf,
    // [plain, pdf, html] becomes [pdf, alternative] and here [alternative, pdf].
    MoveAttachmentsToEnd();
}

void CMimeMultipartMixed::MergeNestedMultiparts()
{
    // Merging adds parts at the end and moves text parts, but never removes a multipart child,
    // so the merged children are removed together afterwards.
    PartList children(parts_.rbegin(), parts_.rend());
    std::vector<const CMimeEntity*> merged;
    // The loop runs over a copy because Append changes parts_. Parts that arrive by merging are
    // not in the copy, so they are not offered again.
    for (const auto& child : children) {
        if (dynamic_cast<CMimeMultipart*>(child.get()) && Append(child))
            merged.push_back(child.get());
    }
    if (merged.empty())
        return;
    std::sort(merged.begin(), merged.end());
    std::erase_if(parts_, [&merged](const auto& part) {
        return std::binary_search(merged.begin(), merged.end(), part.get());
    });
}

void CMimeMultipartMixed::GatherTextParts()
{
    if (FindPart("multipart", "alternative") >= 0) {
        // An alternative kept unparsed (nested too deep, or without delimiter) is left as it is.
        if (auto alternative = FindPartOfKind<CMimeMultipartAlternative>(*this, "alternative")) {
            MoveTextPartsTo(*alternative);
            alternative->Normalize();
        }
        // Returns even when the alternative is unparsed, so no second one is built beside it.
        return;
    }
    std::ptrdiff_t html = FindPart("text", "html");
    std::ptrdiff_t plain = FindPart("text", "plain");
    if (html >= 0 && plain >= 0) {
        auto alternative = std::make_shared<CMimeMultipartAlternative>();
        AddPart(alternative);
        MoveTextPartsTo(*alternative);
        // MoveTextPartsTo works from the last child back, so [plain, html] arrives as [html,
        // plain]; Normalize puts the HTML last again.
        alternative->Normalize();
    } else if (html >= 0) {
        MovePartToFront(static_cast<std::size_t>(html));
    } else if (plain >= 0) {
        MovePartToFront(static_cast<std::size_t>(plain));
    }
}

bool CMimeMultipartMixed::AddPart(const std::shared_ptr<CMimeEntity>& part)
{
    if (!IsTextBodyPart(part))
        return PushPart(part);
    for (std::size_t index = 0; index < parts_.size(); ++index) {
        std::shared_ptr<CMimeEntity> child = parts_[index];
        if (auto alternative = std::dynamic_pointer_cast<CMimeMultipartAlternative>(child)) {
            if (alternative->AddPart(part))
                return true;
            continue;
        }
        if (!IsTextBodyPart(child))
            continue;
        if (child->Append(part))
            return true;
        // Example: [pdf, plain] is offered an HTML part. The plain text refuses it, both texts go
        // into a new alternative, and the list ends as [pdf, alternative]. parts_ changes from
        // here on, so the loop must not continue.
        auto alternative = std::make_shared<CMimeMultipartAlternative>();
        MoveTextPartsTo(*alternative);
        if (!alternative->AddPart(part))
            return false;
        return AddPart(alternative);
    }
    return PushPart(part);
}

void CMimeMultipartMixed::SetText(std::string_view text, bool isHtml)
{
    if (auto related = FindPartOfKind<CMimeMultipartRelated>(*this, "related")) {
        related->SetText(text, isHtml);
        return;
    }
    if (isHtml)
        SetHtmlText(text);
    else
        SetPlainText(text);
}

void CMimeMultipartMixed::SetHtmlText(std::string_view html)
{
    if (auto alternative = FindPartOfKind<CMimeMultipartAlternative>(*this, "alternative")) {
        alternative->SetText(html, true);
        return;
    }
    RemoveFirstPart("text", "plain");
    RemoveFirstPart("text", "html");
    auto alternative = std::make_shared<CMimeMultipartAlternative>();
    alternative->SetText(html, true);
    AddPart(alternative);
    auto found = std::find(parts_.begin(), parts_.end(), alternative);
    if (found != parts_.end())
        MovePartToFront(static_cast<std::size_t>(found - parts_.begin()));
    // In a multipart/related this parameter names the root part, by default the first, which the
    // move above has made the alternative.
    SetTypeParameter("multipart", "alternative");
}

void CMimeMultipartMixed::SetPlainText(std::string_view text)
{
    // Has to go before AddPart runs, which would otherwise add the new text to the old one in it.
    if (auto alternative = FindPartOfKind<CMimeMultipartAlternative>(*this, "alternative"))
        RemovePartObject(alternative.get());
    RemoveFirstPart("text", "plain");
    RemoveFirstPart("text", "html");
    auto part = std::make_shared<CMimeText>();
    part->SetContentType("text/plain");
    part->SetBody(text);
    // With no text child left the part lands at the end, [plain, pdf] becoming [pdf, plain];
    // Normalize brings it forward.
    AddPart(part);
}

void CMimeMultipartMixed::RemoveFirstPart(std::string_view mediaType, std::string_view subtype)
{
    // FindPart passes over attachments, so an attached text file stays.
    std::ptrdiff_t index = FindPart(mediaType, subtype);
    if (index >= 0)
        RemovePart(static_cast<std::size_t>(index));
}
