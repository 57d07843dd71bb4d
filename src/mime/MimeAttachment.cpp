#include "mime/MimeAttachment.h"

std::shared_ptr<CMimeEntity> CMimeAttachment::Clone() const
{
    return std::make_shared<CMimeAttachment>(*this);
}

std::string CMimeAttachment::GetBody() const
{
    return {};
}

void CMimeAttachment::SetBody(std::string_view) {}

void CMimeAttachment::AppendBody(std::string_view) {}

void CMimeAttachment::PrependBody(std::string_view) {}
