/*
 * Holds an HTML body with its inline images and drops the images that a new text no longer uses.
 * Placing the text is left to the mixed rules; only then does SetText search the other children
 * for the Content-ID of each attachment, so that mentions in the replaced text do not count.
 * CreatePart turns parsed images into attachment objects.
 */
#include "mime/MimeMultipartRelated.h"

#include "mime/MimeAttachment.h"
#include "utility/log/DebugTrace.h"

// The empty header tag keeps the mixed constructor from setting its own type and boundary first.
CMimeMultipartRelated::CMimeMultipartRelated() : CMimeMultipartMixed(kEmptyHeader)
{
    InitializeHeader("multipart/related");
}

std::shared_ptr<CMimeEntity> CMimeMultipartRelated::Clone() const
{
    return std::make_shared<CMimeMultipartRelated>(*this);
}

void CMimeMultipartRelated::SetText(std::string_view text, bool isHtml)
{
    CMimeMultipartMixed::SetText(text, isHtml);
    RemoveUnreferencedImages();
}

std::shared_ptr<CMimeEntity> CMimeMultipartRelated::CreatePart(std::string_view text)
{
    CMimeEntity scratch;
    scratch.ParseHeader(text.substr(0, HeaderEnd(text)));
    if (scratch.GetMediaType() != "image")
        return CMimeMultipartMixed::CreatePart(text);
    auto image = std::make_shared<CMimeAttachment>();
    image->Parse(text);
    return image;
}

void CMimeMultipartRelated::RemoveUnreferencedImages()
{
    // Runs backwards so that a removal shifts only children already checked.
    for (std::size_t index = parts_.size(); index-- > 0;) {
        const std::shared_ptr<CMimeEntity>& part = parts_[index];
        if (!part) {
            DebugTraceLocation();
            DebugTrace("Error: NULL part\n");
            RemovePart(index);
            continue;
        }
        if (!IsAttachmentPart(*part))
            continue;
        std::string contentId = part->GetHeaderValue("Content-ID");
        bool referenced = false;
        // The first and last character are stripped, "<a@b>" giving "a@b". A value such as "<>"
        // would leave an empty identifier, which find reports in any string, so the image would
        // stay whenever there is another part to search.
        if (contentId.size() >= 3) {
            std::string identifier = contentId.substr(1, contentId.size() - 2);
            for (const auto& other : parts_) {
                // Attachments do not count as mentions; an image's own Content-ID field would
                // otherwise keep it.
                if (other && !IsAttachmentPart(*other) && IsReferenced(identifier, other)) {
                    referenced = true;
                    break;
                }
            }
        }
        if (!referenced)
            RemovePart(index);
    }
}

bool CMimeMultipartRelated::IsReferenced(std::string_view identifier,
                                         const std::shared_ptr<CMimeEntity>& entity)
{
    if (!entity)
        return false;
    for (const HeaderField& field : entity->GetHeader()) {
        if (DecodeFieldValue(field).find(identifier) != std::string::npos)
            return true;
    }
    if (entity->GetBody().find(identifier) != std::string::npos)
        return true;
    // So far only a multipart's own header and preamble were searched; its parts need the
    // recursion.
    auto* multipart = dynamic_cast<const CMimeMultipart*>(entity.get());
    if (!multipart)
        return false;
    for (std::size_t index = 0; index < multipart->GetPartCount(); ++index) {
        if (IsReferenced(identifier, multipart->GetPart(index)))
            return true;
    }
    return false;
}
