// The shape of a message's tree for tests: "type/subtype" of each part with its children in
// brackets, e.g. "multipart/mixed[text/plain,application/octet-stream]".
#pragma once

#include "mime/MimeMultipart.h"

#include <memory>
#include <string>

inline std::string Shape(const std::shared_ptr<CMimeEntity>& entity)
{
    std::string shape = entity->GetMediaType() + "/" + entity->GetMediaSubtype();
    auto* multipart = dynamic_cast<CMimeMultipart*>(entity.get());
    if (!multipart)
        return shape;
    shape += "[";
    for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
        shape += (index ? "," : "") + Shape(multipart->GetPart(index));
    return shape + "]";
}
