#include "engine/MessageTransformations.h"

#include "datalayer/PrivateHeaders.h"
#include "mime/MimeMultipart.h"
#include "mime/MimeText.h"
#include "utility/log/Log.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// From the last child to the first, so removals do not shift the indexes still to be visited.
void RemoveAttachmentParts(CMimeMultipart& multipart)
{
    for (std::size_t index = multipart.GetPartCount(); index-- > 0;) {
        std::shared_ptr<CMimeEntity> part = multipart.GetPart(index);
        if (IsAttachmentPart(*part))
            multipart.RemovePart(index);
        else if (auto* child = dynamic_cast<CMimeMultipart*>(part.get()))
            RemoveAttachmentParts(*child);
    }
}

void ReloadAttachment(CMimeEntity& part)
{
    std::string path = part.GetHeaderValue(kAttachmentPathField);
    try {
        if (!path.empty() && std::filesystem::exists(path))
            part.AttachFile(path);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Warning,
                 "The attachment \"%s\" could not be read again; the message keeps its earlier "
                 "content: %s",
                 path.c_str(), error.what());
    }
}

void ReloadAttachmentParts(CMimeMultipart& multipart)
{
    for (std::size_t index = multipart.GetPartCount(); index-- > 0;) {
        std::shared_ptr<CMimeEntity> part = multipart.GetPart(index);
        if (IsAttachmentPart(*part))
            ReloadAttachment(*part);
        else if (auto* child = dynamic_cast<CMimeMultipart*>(part.get()))
            ReloadAttachmentParts(*child);
    }
}

// The message's list of attachments follows its parts again.
void Reparse(CMessage& message)
{
    CMessage parsed;
    parsed.Parse(message.GetText());
    message = parsed;
}

// The first `length` bytes, shortened so that no UTF-8 character is cut in two.
std::string CutText(const std::string& text, std::size_t length)
{
    if (length >= text.size())
        return text;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

} // namespace

bool StripAttachments(CMessage& message)
{
    std::shared_ptr<CMimeEntity> root = message.GetRoot();
    if (!root)
        return false;
    if (IsAttachmentPart(*root)) {
        auto text = std::make_shared<CMimeText>();
        text->InheritHeaders(*root);
        message.AssignRoot(text);
    } else {
        if (auto* multipart = dynamic_cast<CMimeMultipart*>(root.get()))
            RemoveAttachmentParts(*multipart);
        message.Simplify();
    }
    Reparse(message);
    return true;
}

void ReloadAttachments(CMessage& message)
{
    std::shared_ptr<CMimeEntity> root = message.GetRoot();
    if (auto* multipart = dynamic_cast<CMimeMultipart*>(root.get()))
        ReloadAttachmentParts(*multipart);
}

// The header values go through the message's own setters, so a value whose decoded text holds a
// line break (an encoded word in a received subject) cannot add header fields of its own.
bool MakeTextNotification(CMessage& message)
{
    if (!message.ReduceToPlainText())
        return false;
    const auto limit = static_cast<std::size_t>(
        std::max<std::int32_t>(0, GetSettingInt(Settings::Service::SmsSize)));
    const std::string from = message.GetFrom();
    const std::string to = message.GetTo();
    std::string subject = message.GetSubject();
    if (from.size() + 20 > limit)
        return false;
    std::size_t used = from.size() + subject.size() + 20;
    if (used > limit) {
        subject = CutText(subject, limit - 3 - from.size()) + "...";
        used = limit;
    }
    std::string body = message.GetBody().substr(0, limit - used);
    std::replace_if(
        body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }, '?');

    CMessage notification;
    notification.SetFrom(from);
    notification.SetTo(to);
    notification.SetSubject(subject);
    notification.SetBody(body, false);
    message = notification;
    return true;
}
