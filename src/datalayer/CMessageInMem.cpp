/*
 * Keeps one message under edit and decides where a change lands: GetMessage picks the attached
 * template's message or the own one, and the editing calls go to the same place and set the
 * modified flag. LoadFrom starts from a clean state, and SaveTo compares URIs to tell whether a
 * write can be skipped.
 */
#include "datalayer/CMessageInMem.h"

#include "datalayer/PrivateHeaders.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <utility>

namespace DataLayer {

CMessage& CMessageInMem::GetMessage()
{
    return attachedTemplate_ ? attachedTemplate_->GetMessage() : ownMessage_;
}

const CMessage& CMessageInMem::GetMessage() const
{
    return attachedTemplate_ ? std::as_const(*attachedTemplate_).GetMessage() : ownMessage_;
}

void CMessageInMem::SetBody(const std::string& text, bool html)
{
    GetMessage().SetBody(text, html);
    modified_ = true;
}

void CMessageInMem::SetShouldAddTrackingId(bool add)
{
    ::SetShouldAddTrackingId(GetMessage(), add);
    modified_ = true;
}

void CMessageInMem::SetMessage(const CMessage& message)
{
    CMessage copy;
    copy.Parse(message.GetText());
    if (attachedTemplate_)
        attachedTemplate_->SetMessage(copy);
    else
        ownMessage_ = copy;
    modified_ = true;
}

void CMessageInMem::LoadFrom(const CMessageTemplate& source)
{
    attachedTemplate_.emplace(source);
    ownMessage_ = CMessage();
    modified_ = false;
}

void CMessageInMem::SaveTo(CMessageTemplate& target)
{
    if (attachedTemplate_ && attachedTemplate_->GetUri() == target.GetUri()) {
        if (modified_) {
            // The target may be another object with the same URI, so it first takes over the
            // attached copy, including its read-only flag, which then decides whether Save
            // refuses. Called from Save(), both are the same object and the assignment does
            // nothing.
            target = *attachedTemplate_;
            target.Save();
        }
    } else {
        target.SetMessage(GetMessage());
        target.Save();
    }
    modified_ = false;
}

void CMessageInMem::Save()
{
    if (!attachedTemplate_)
        ThrowZqkException(InternalErrorText(), 0);
    SaveTo(*attachedTemplate_);
}

std::string CMessageInMem::GetTemplateUri() const
{
    if (!attachedTemplate_)
        ThrowZqkException(InternalErrorText(), 0);
    return attachedTemplate_->GetUri();
}

} // namespace DataLayer
