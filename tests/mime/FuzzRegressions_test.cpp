// Replays every input the fuzzer (fuzz/mime_parse_fuzzer.cpp) found crashing or hanging the
// parser, the same way the fuzzer feeds them: parse, decode every part, render and parse again.
#include "../fuzz/MimeParseExercise.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(FuzzRegressions, FoundInputsParseAndRenderAgain)
{
    std::filesystem::path folder = testsupport::FixturePath("mime/fuzz");
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string text = testsupport::ReadFileBytes(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        ASSERT_NO_THROW(ExerciseMimeParser(text));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
