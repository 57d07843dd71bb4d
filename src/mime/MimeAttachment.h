// CMimeAttachment: a part that holds a file (usually Base64 text made by AttachFile). Its body is
// not reachable through the text body operations: GetBody gives "" and the setters do nothing. It
// is filled by Parse and AttachFile and read through GetText, GetDecodedBody and SaveBodyToFile.
// A parsed body is kept whole (a text file's final line break and blanks included) and decodes to
// the bytes that were sent.
#pragma once

#include "mime/MimeEntity.h"

#include <memory>
#include <string>
#include <string_view>

class CMimeAttachment : public CMimeEntity {
public:
    CMimeAttachment() = default;

    std::shared_ptr<CMimeEntity> Clone() const override;
    bool ParseBody(std::string_view text, const HeaderLayout& layout) override;
    std::string GetBody() const override;
    void SetBody(std::string_view text) override;
    void AppendBody(std::string_view text) override;
    void PrependBody(std::string_view text) override;
};
