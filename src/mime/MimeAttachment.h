// CMimeAttachment: a part that holds a file (usually Base64 text made by AttachFile). Its body is
// not reachable through the text body operations: GetBody gives "" and the setters do nothing. It
// is filled by Parse and AttachFile and read through GetText, GetDecodedBody and SaveBodyToFile.
#pragma once

#include "mime/MimeEntity.h"

#include <memory>
#include <string>
#include <string_view>

class CMimeAttachment : public CMimeEntity {
public:
    CMimeAttachment() = default;

    std::shared_ptr<CMimeEntity> Clone() const override;
    std::string GetBody() const override;
    void SetBody(std::string_view text) override;
    void AppendBody(std::string_view text) override;
    void PrependBody(std::string_view text) override;
};
