// Which local files a page may take into a message: hostile references (out of the folder by
// absolute path, "..", links, names that lie about the content) against the files a normal page
// brings (pictures beside it, the pictures the person picked).
#include "deliverydaemon/LocalReferencePolicy.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFileBytes;
using Kind = LocalReferenceKind;
using Verdict = LocalReferenceVerdict;

const std::string kPngBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kKeyText = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n";

// page/          the page's folder: its pictures, style sheets and a few impostors
// page-old/      a sibling whose name starts like the page's folder
// home/          the rest of the disk: a key, a picture, a link target
class LocalReferencePolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = testsupport::MakeScratchFolder("reference-policy");
        page_ = root_ / "page";
        const fs::path home = root_ / "home";
        fs::create_directories(page_ / "pics");
        fs::create_directories(root_ / "page-old");
        fs::create_directories(home / "pictures");
        WriteFileBytes(page_ / "pics" / "logo.png", kPngBytes);
        WriteFileBytes(page_ / "notes.png", "my notes, not a picture");
        WriteFileBytes(page_ / "style.css", "body { color: navy; } /* \xC3\xA4 */");
        WriteFileBytes(page_ / "binary.css", std::string("body\0\x01\x02", 7));
        WriteFileBytes(page_ / "latin1.css", "p { content: \"\xE4\"; }");
        WriteFileBytes(page_ / "huge.css",
                       std::string(LocalReferencePolicy::kMaxStyleSheetSize + 1, 'a'));
        WriteFileBytes(page_ / "notes.txt", "plain words");
        WriteFileBytes(root_ / "page-old" / "logo.png", kPngBytes);
        WriteFileBytes(home / "id_rsa", kKeyText);
        WriteFileBytes(home / "id_rsa.png", kKeyText);
        WriteFileBytes(home / "pictures" / "holiday.png", kPngBytes);
        fs::create_symlink(home / "pictures" / "holiday.png", page_ / "linked-out.png");
        fs::create_symlink(page_ / "pics" / "logo.png", page_ / "linked-in.png");
        fs::create_directory_symlink(home / "pictures", page_ / "shared");
        ASSERT_EQ(::mkfifo((page_ / "pipe.png").c_str(), 0600), 0);
    }

    fs::path root_;
    fs::path page_;
};

TEST_F(LocalReferencePolicyTest, OnlyFilesOfThePageOrPickedAndOnlyWhatTheReferenceSays)
{
    const struct {
        const char* what;
        fs::path file;
        Kind kind;
        Verdict verdict;
        const char* mimeType;
    } cases[] = {
        {"a picture beside the page", page_ / "pics" / "logo.png", Kind::Picture, Verdict::Embed,
         "image/png"},
        {"a link that stays inside", page_ / "linked-in.png", Kind::Picture, Verdict::Embed,
         "image/png"},
        {"a text style sheet", page_ / "style.css", Kind::StyleSheet, Verdict::Embed, "text/css"},
        {"absolute path out", root_ / "home" / "id_rsa", Kind::Picture, Verdict::OutsidePageFolder,
         ""},
        {"absolute path out, named as a picture", root_ / "home" / "id_rsa.png", Kind::Picture,
         Verdict::OutsidePageFolder, ""},
        {"a real picture out", root_ / "home" / "pictures" / "holiday.png", Kind::Picture,
         Verdict::OutsidePageFolder, ""},
        {"out by ..", page_ / "pics" / ".." / ".." / "home" / "id_rsa.png", Kind::Picture,
         Verdict::OutsidePageFolder, ""},
        {"out by .. as a style sheet", page_ / ".." / "home" / "id_rsa", Kind::StyleSheet,
         Verdict::OutsidePageFolder, ""},
        {"a file link pointing out", page_ / "linked-out.png", Kind::Picture,
         Verdict::OutsidePageFolder, ""},
        {"a folder link pointing out", page_ / "shared" / "holiday.png", Kind::Picture,
         Verdict::OutsidePageFolder, ""},
        {"a sibling with the same prefix", root_ / "page-old" / "logo.png", Kind::Picture,
         Verdict::OutsidePageFolder, ""},
        {"a missing file out", root_ / "home" / "gone.png", Kind::Picture,
         Verdict::OutsidePageFolder, ""},
        {"the page's folder itself", page_, Kind::Picture, Verdict::OutsidePageFolder, ""},
        {"a text file named .png", page_ / "notes.png", Kind::Picture, Verdict::NotAnImage, ""},
        {"a folder as a picture", page_ / "pics", Kind::Picture, Verdict::NotAnImage, ""},
        {"a pipe as a picture (never opened)", page_ / "pipe.png", Kind::Picture,
         Verdict::NotAnImage, ""},
        {"a style sheet not named .css", page_ / "notes.txt", Kind::StyleSheet,
         Verdict::NotAStyleSheet, ""},
        {"a binary file as a style sheet", page_ / "binary.css", Kind::StyleSheet, Verdict::NotText,
         ""},
        {"a Latin-1 style sheet", page_ / "latin1.css", Kind::StyleSheet, Verdict::Embed,
         "text/css"},
        {"a style sheet over the size", page_ / "huge.css", Kind::StyleSheet, Verdict::NotText, ""},
        {"a picture as a style sheet", page_ / "pics" / "logo.png", Kind::StyleSheet,
         Verdict::NotAStyleSheet, ""},
        {"a missing file inside", page_ / "gone.png", Kind::Picture, Verdict::Unreadable, ""},
    };
    const LocalReferencePolicy policy(page_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LocalReferenceDecision decision = policy.Judge(c.file, c.kind);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.mimeType, c.mimeType);
        // What is embedded is the bytes judged, whole; nothing is carried for a refusal.
        EXPECT_EQ(decision.content,
                  c.verdict == Verdict::Embed ? testsupport::ReadFileBytes(c.file) : "");
    }
}

TEST_F(LocalReferencePolicyTest, APickedFileMayLieAnywhereButMustStillBeAPicture)
{
    const fs::path holiday = root_ / "home" / "pictures" / "holiday.png";
    const fs::path key = root_ / "home" / "id_rsa.png";
    const LocalReferencePolicy policy(page_, {holiday, key});

    const LocalReferenceDecision picked = policy.Judge(holiday, Kind::Picture);
    EXPECT_EQ(picked.verdict, Verdict::Embed);
    EXPECT_EQ(picked.resolved, fs::canonical(holiday));
    EXPECT_EQ(policy.Judge(page_ / "shared" / "holiday.png", Kind::Picture).verdict, Verdict::Embed)
        << "the same file by another path";
    EXPECT_EQ(policy.Judge(key, Kind::Picture).verdict, Verdict::NotAnImage);
    EXPECT_EQ(policy.Judge(root_ / "home" / "id_rsa", Kind::Picture).verdict,
              Verdict::OutsidePageFolder)
        << "only the picked files, not their folder";
}

TEST_F(LocalReferencePolicyTest, AnEmbeddedLinkIsReadWhereItLeads)
{
    const LocalReferenceDecision decision =
        LocalReferencePolicy(page_).Judge(page_ / "linked-in.png", Kind::Picture);
    EXPECT_EQ(decision.resolved, fs::canonical(page_ / "pics" / "logo.png"));
}

TEST(LocalReferenceRefusal, TheSentenceNamesTheFileAndTheReason)
{
    const struct {
        Verdict verdict;
        Kind kind;
        const char* says;
    } cases[] = {
        {Verdict::OutsidePageFolder, Kind::Picture,
         "The picture \"/x/a.png\" lies outside the "
         "page's folder."},
        {Verdict::OutsidePageFolder, Kind::StyleSheet, "The style sheet \"/x/a.png\" lies"},
        {Verdict::NotAnImage, Kind::Picture,
         "\"/x/a.png\" is not a picture file: its content is "
         "not an image."},
        {Verdict::NotText, Kind::StyleSheet,
         "\"/x/a.png\" is not a style sheet: it is not a "
         "text file"},
        {Verdict::Unreadable, Kind::Picture, "\"/x/a.png\" cannot be read."},
    };
    for (const auto& c : cases) {
        const std::string text =
            DescribeRefusal(c.verdict, "/x/a.png", c.kind, "the page's folder");
        EXPECT_EQ(text.rfind(c.says, 0), 0u) << text;
    }
    EXPECT_EQ(DescribeRefusal(Verdict::Embed, "/x/a.png", Kind::Picture, "the page's folder"), "");
}

} // namespace
