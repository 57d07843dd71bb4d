// The attachment and inline-image operations of CMessage.
#include "mime/AttachmentFileName.h"
#include "mime/FileMimeType.h"
#include "mime/Message.h"
#include "mime/MessageFileName.h"
#include "mime/MimeAttachment.h"
#include "mime/MimeMultipartMixed.h"
#include "mime/MimeMultipartRelated.h"
#include "utility/files/PathText.h"
#include "utility/runtime/Guid.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <vector>

namespace {

using EntityPtr = CMessage::EntityPtr;

constexpr std::string_view kAttachmentWord = "attachment";

template <typename Kind>
std::shared_ptr<Kind> FindMultipart(const EntityPtr& root, std::string_view subtype)
{
    return std::dynamic_pointer_cast<Kind>(FindMimePart(root, "multipart", subtype));
}

// The multipart of the tree that holds the part as a child (an attachment of received mail may
// stand in any multipart); null when none does.
CMimeMultipart* ParentOf(const EntityPtr& root, const EntityPtr& part)
{
    // The search keeps its own stack instead of recursing, so deeply nested mail costs no call
    // depth. Parts are compared by identity. The root is nobody's child, so asking for it gives
    // null. The raw pointer returned lives only as long as the tree holds that multipart.
    std::vector<CMimeMultipart*> pending;
    if (auto* multipart = dynamic_cast<CMimeMultipart*>(root.get()))
        pending.push_back(multipart);
    while (!pending.empty()) {
        CMimeMultipart* multipart = pending.back();
        pending.pop_back();
        for (std::size_t index = 0; index < multipart->GetPartCount(); ++index) {
            EntityPtr child = multipart->GetPart(index);
            if (child == part)
                return multipart;
            if (auto* nested = dynamic_cast<CMimeMultipart*>(child.get()))
                pending.push_back(nested);
        }
    }
    return nullptr;
}

void CheckIndex(std::size_t index, std::size_t count)
{
    // The index is unsigned, so a negative number passed by mistake arrives as a huge one and
    // fails here too. With no attachments every index throws.
    if (index >= count)
        ThrowZqkException(InternalErrorText());
}

// "inline; filename=..." with the name quoted or encoded as attachments have it.
std::string InlineDisposition(std::string_view fileName)
{
    // Only the leading word is exchanged: "attachment; filename=a.png" loses its first 10
    // characters and becomes "inline; filename=a.png". This needs AttachmentDisposition to begin
    // with exactly that word.
    std::string disposition = AttachmentDisposition(fileName);
    return "inline" + disposition.substr(kAttachmentWord.size());
}

} // namespace

// Hands out the part that stands in the tree, not a copy, so a change made through the pointer
// changes the message.
EntityPtr CMessage::GetAttachment(std::size_t index) const
{
    CheckIndex(index, attachments_.size());
    return attachments_[index];
}

std::string CMessage::GetAttachmentFileName(std::size_t index) const
{
    CheckIndex(index, attachments_.size());
    const CMimeEntity& part = *attachments_[index];
    // A sent name can be cut to nothing: "a/.." leaves "..", which is refused, and the numbered
    // name is used instead. That number is the position plus one, so it changes when an earlier
    // attachment is removed.
    std::string name = SafeFileNameFromMessage(part.GetFileName());
    if (!name.empty())
        return name;
    return "attachment-" + std::to_string(index + 1) + "." +
           ExtensionForMimeType(part.GetMediaType() + "/" + part.GetMediaSubtype());
}

void CMessage::AddAttachment(const std::filesystem::path& path)
{
    auto part = std::make_shared<CMimeAttachment>();
    // The file is read before the tree is touched, so a read failure leaves the message as it was.
    part->AttachFile(path);
    auto mixed = FindMultipart<CMimeMultipartMixed>(root_, "mixed");
    if (!mixed) {
        mixed = std::make_shared<CMimeMultipartMixed>();
        // The order matters: SetRoot copies From, Subject and the like from the old root to the
        // new one, and only then may the old root drop them. Removing them first would lose them.
        // The local pointer keeps the old root alive while root_ already names the wrapper.
        EntityPtr oldRoot = root_;
        SetRoot(mixed);
        oldRoot->RemoveNonContentFields();
        if (!mixed->AddPart(oldRoot))
            ThrowZqkException(InternalErrorText());
    }
    if (!mixed->AddPart(part))
        ThrowZqkException(InternalErrorText());
    attachments_.push_back(part);
}

void CMessage::RemoveAttachment(std::size_t index)
{
    CheckIndex(index, attachments_.size());
    // This refers to an element of attachments_, so it must not be used after the erase below.
    const EntityPtr& entry = attachments_[index];
    CMimeMultipart* parent = ParentOf(root_, entry);
    if (!parent)
        ThrowZqkException(InternalErrorText());
    for (std::size_t child = 0; child < parent->GetPartCount(); ++child) {
        if (parent->GetPart(child) == entry) {
            // Removing shifts the later children down, so the loop has to stop here.
            parent->RemovePart(child);
            break;
        }
    }
    attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(index));
    // Runs last, when the part is gone from both the tree and the list, because it may replace the
    // root.
    Simplify();
}

std::string CMessage::AddEmbeddedImage(std::string_view fileName, std::string_view bytes,
                                       std::string_view contentType)
{
    auto part = std::make_shared<CMimeAttachment>();
    part->AttachBytes(fileName, bytes);
    // AttachBytes has already set a type guessed from the name and an "attachment" disposition;
    // both are overwritten here, so these calls must follow it.
    part->SetHeaderValue("Content-Type", contentType);
    part->SetHeaderValue("Content-Disposition", InlineDisposition(fileName));
    std::string id = NewContentId();
    part->SetContentId(id);
    auto related = FindMultipart<CMimeMultipartRelated>(root_, "related");
    if (!related)
        related = MakeRelated();
    if (!related->AddPart(part))
        ThrowZqkException(InternalErrorText());
    return id;
}

std::shared_ptr<CMimeMultipartRelated> CMessage::MakeRelated()
{
    // Under a mixed root the text moves into the new part and the attachments stay beside it:
    // [alternative, pdf] becomes [pdf], then [pdf, related], then [related, pdf], so the body
    // again comes first. The root and its header fields stay in place. With another root the whole
    // old root becomes the first child, its header handed over as in AddAttachment.
    auto related = std::make_shared<CMimeMultipartRelated>();
    if (auto mixed = std::dynamic_pointer_cast<CMimeMultipartMixed>(root_);
        mixed && IsRootType("multipart", "mixed")) {
        std::ptrdiff_t alternative = mixed->FindPart("multipart", "alternative");
        if (alternative >= 0) {
            EntityPtr body = mixed->GetPart(static_cast<std::size_t>(alternative));
            mixed->RemovePart(static_cast<std::size_t>(alternative));
            related->AddPart(body);
        }
        mixed->AddPart(related);
        mixed->MovePartToFront(mixed->GetPartCount() - 1);
        return related;
    }
    EntityPtr oldRoot = root_;
    SetRoot(related);
    oldRoot->RemoveNonContentFields();
    related->AddPart(oldRoot);
    return related;
}

EntityPtr CMessage::FindImageByContentId(std::string_view contentId) const
{
    // Only direct children are searched, and the mixed part only when the tree has no related one.
    // The id is compared without angle brackets and without "cid:".
    std::shared_ptr<CMimeMultipart> container = FindMultipart<CMimeMultipart>(root_, "related");
    if (!container)
        container = FindMultipart<CMimeMultipart>(root_, "mixed");
    if (!container)
        return nullptr;
    for (std::size_t index = 0; index < container->GetPartCount(); ++index) {
        EntityPtr part = container->GetPart(index);
        if (dynamic_cast<CMimeAttachment*>(part.get()) && part->GetContentId() == contentId)
            return part;
    }
    return nullptr;
}

std::filesystem::path CMessage::SaveImage(std::string_view contentId,
                                          const std::filesystem::path& folder)
{
    EntityPtr image = FindImageByContentId(contentId);
    if (!image)
        ThrowZqkException("Image not found.", 0);
    // The name comes from the message: it is cut to a file name that stays inside the folder.
    std::filesystem::path path = SafePathInFolder(folder, EnsurePartFileName(*image));
    if (path.empty())
        ThrowZqkException("Unable to save the image.", 0);
    image->SaveBodyToFile(path);
    return path;
}

std::string CMessage::NewContentId()
{
    return CreateGuidString(kGuidFormatDollar);
}

std::string CMessage::EnsurePartFileName(CMimeEntity& part)
{
    std::string name = part.GetFileName();
    if (!name.empty())
        return name;
    // The subtype comes from the message too; as an extension it must not carry a separator.
    std::string extension = MakeValidFileName(part.GetMediaSubtype());
    if (extension.empty())
        return {};
    name = CreateGuidString(kGuidFormatPlain) + "." + extension;
    // Storing the name in the part lets GetFileName find it next time, so saving the same image
    // again does not generate another name.
    part.SetHeaderValue("Content-Disposition", part.GetHeaderValue("Content-Disposition") +
                                                   ";\n\tfilename=\"" + name + "\"");
    return name;
}
