// An edit of a text shown with its direction characters named stands for the text with each
// character the person left alone, and without each one whose name they cut into; what they typed
// is theirs as it reads, a name among it too.
#include "utility/text/ShownTextEdit.h"

#include "utility/text/PrintableText.h"

#include <gtest/gtest.h>

namespace {

const std::string kOverride = "\xE2\x80\xAE";
const std::string kPop = "\xE2\x80\xAC";
const std::string kIsolate = "\xE2\x81\xA7";
const std::string kPopIsolate = "\xE2\x81\xA9";

TEST(StoredAfterEdit, KeepsTheDirectionCharactersThePersonLeftAlone)
{
    const struct {
        const char* name;
        std::string stored;
        std::string edited;
        std::string result;
    } cases[] = {
        {"appended", kOverride + "Acme", "<U+202E>Acme Ltd", kOverride + "Acme Ltd"},
        {"typed before", kOverride + "Acme", "The <U+202E>Acme", "The " + kOverride + "Acme"},
        {"edited on both sides", "Ann " + kOverride + "gpj.exe", "Anne <U+202E>gpj.exe!",
         "Anne " + kOverride + "gpj.exe!"},
        {"one of two deleted", "see " + kIsolate + "x" + kPopIsolate, "see <U+2067>xy",
         "see " + kIsolate + "xy"},
        {"deleted with the text around it", "a" + kOverride + "b", "aXb", "aXb"},
        {"half of a name deleted", kOverride + "Acme", "<U+20Acme", "Acme"},
        {"typed into a name", kOverride + "Acme", "<U+20X2E>Acme", "XAcme"},
        {"a name typed beside one kept", kOverride + "Acme", "<U+202E>Acme<U+202C>",
         kOverride + "Acme<U+202C>"},
        {"a name stored as letters stays letters", "<U+202E>" + kOverride + "Acme",
         "<U+202E><U+202E>Acme!", "<U+202E>" + kOverride + "Acme!"},
        {"a name typed in a text without direction characters", "Acme", "<U+202E>Acme",
         "<U+202E>Acme"},
        {"other characters as the box gives them", "\xFF " + kPop, "\xEF\xBF\xBD <U+202C>.",
         "\xEF\xBF\xBD " + kPop + "."},
        {"all deleted", kOverride + "Acme", "", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(StoredAfterEdit(test.stored, test.edited), test.result) << test.name;
}

// A text typed back to what the box showed stands for the stored text, however the names lie.
TEST(StoredAfterEdit, TheShownTextUneditedIsTheStoredText)
{
    for (const std::string& stored :
         {kOverride, kOverride + kOverride + "ab", "x" + kIsolate + "<U+2067>" + kPopIsolate,
          std::string("\xD8\x9C"
                      "a\xE2\x80\x8E\n\xE2\x80\x8F")})
        EXPECT_EQ(StoredAfterEdit(stored, ShownWholeText(stored)), stored);
}

} // namespace
