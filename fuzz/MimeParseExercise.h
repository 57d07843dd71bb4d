// What the MIME fuzzer does with one input, shared with the test that replays its finds so both
// run exactly the same steps: parse, decode every leaf, render, parse and decode again, clone,
// and read the input as HTML.
#pragma once

#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipart.h"
#include "utility/html/HtmlText.h"
#include "utility/runtime/ZqkException.h"

#include <memory>
#include <string>
#include <string_view>

inline void DecodeMimeTree(const CMimeEntity& entity)
{
    if (auto* multipart = dynamic_cast<const CMimeMultipart*>(&entity)) {
        for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
            DecodeMimeTree(*multipart->GetPart(index));
        return;
    }
    ByteVector bytes;
    entity.GetDecodedBody(bytes);
    entity.GetBody();
    entity.GetFileName();
    entity.GetContentId();
}

inline void ExerciseMimeParser(std::string_view text)
{
    std::shared_ptr<CMimeEntity> entity;
    try {
        entity = CreateMimeEntity(text);
    } catch (const CZqkException&) {
        return; // a header beyond the limits is refused with a clear error
    }
    DecodeMimeTree(*entity);
    std::shared_ptr<CMimeEntity> again = CreateMimeEntity(entity->GetText());
    DecodeMimeTree(*again);
    again->Clone()->GetText();
    std::string plain;
    HtmlToText(text, &plain);
}
