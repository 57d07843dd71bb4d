// The header of a sent message is read once per file: a second listener gets it from memory, and
// a different file under the same name, or a file gone, is never answered from memory.
#include "engine/SentMessageHeader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string MessageText(const std::string& subject)
{
    return "From: list@example.org\r\nSubject: " + subject + "\r\nX-Zqk-Recipient-Id: 7\r\n\r\nBody\r\n";
}

std::string SubjectOf(const fs::path& file)
{
    CMimeHeader header;
    if (!LoadSentMessageHeader(file, header))
        return "<unreadable>";
    return header.GetValue("Subject");
}

// As the queue stores a message: written beside, then renamed over the name.
void StoreMessage(const fs::path& file, const std::string& subject)
{
    const fs::path part = file.string() + ".part";
    testsupport::WriteFileBytes(part, MessageText(subject));
    fs::rename(part, file);
}

TEST(SentMessageHeader, AnswersEachFileWithItsOwnHeader)
{
    const fs::path folder = testsupport::MakeScratchFolder("sent-header");
    const fs::path first = folder / "1.eml";
    const fs::path second = folder / "2.eml";
    StoreMessage(first, "One");
    StoreMessage(second, "Two");

    EXPECT_EQ(SubjectOf(first), "One");
    EXPECT_EQ(SubjectOf(first), "One"); // the second listener of the same report
    EXPECT_EQ(SubjectOf(second), "Two");
    EXPECT_EQ(SubjectOf(first), "One");

    // A later message under a name used before is another file: read anew.
    fs::remove(first);
    StoreMessage(first, "A longer subject");
    EXPECT_EQ(SubjectOf(first), "A longer subject");

    fs::remove(first);
    EXPECT_EQ(SubjectOf(first), "<unreadable>");
}

} // namespace
