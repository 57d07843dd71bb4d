// Replays every input the fuzzer (fuzz/mime_parse_fuzzer.cpp) found crashing or hanging the
// parser, the same way the fuzzer feeds them: parse, decode every part, render and parse again.
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipart.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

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
}

TEST(FuzzRegressions, FoundInputsParseAndRenderAgain)
{
    std::filesystem::path folder = testsupport::FixturePath("mime/fuzz");
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string text = testsupport::ReadFileBytes(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        std::shared_ptr<CMimeEntity> entity;
        ASSERT_NO_THROW(entity = CreateMimeEntity(text));
        DecodeTree(*entity);
        std::shared_ptr<CMimeEntity> again = CreateMimeEntity(entity->GetText());
        DecodeTree(*again);
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
