// libFuzzer target for the MIME parser: any bytes are parsed as a message, every part is decoded,
// and the rendered text is parsed and decoded again. A crash, a sanitizer report or an exception
// escaping the parser is a finding; keep each one under tests/fixtures/mime/fuzz/.
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipart.h"
#include "mime/MimeText.h"
#include "utility/HtmlText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void DecodeTree(const CMimeEntity& entity)
{
    if (auto* multipart = dynamic_cast<const CMimeMultipart*>(&entity)) {
        for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
            DecodeTree(*multipart->GetPart(index));
        return;
    }
    ByteVector bytes;
    entity.GetDecodedBody(bytes);
    entity.GetBody();
    entity.GetFileName();
    entity.GetContentId();
}

} // namespace

// The parser logs what it keeps of malformed messages; those lines go to a scratch data folder,
// never into the user's.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::getenv("PURSUIVO_DATA_DIR")) {
        char folder[] = "/tmp/mime_parse_fuzzer-XXXXXX";
        if (mkdtemp(folder))
            setenv("PURSUIVO_DATA_DIR", folder, 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<CMimeEntity> entity = CreateMimeEntity(text);
    DecodeTree(*entity);
    std::string rendered = entity->GetText();
    std::shared_ptr<CMimeEntity> again = CreateMimeEntity(rendered);
    DecodeTree(*again);
    again->Clone()->GetText();
    std::string plain;
    HtmlToText(text, &plain);
    return 0;
}
