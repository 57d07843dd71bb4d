// Dropping and reloading attachments and the short plain-text notification.
#include "engine/MessageTransformations.h"

#include "datalayer/PrivateHeaders.h"
#include "mime/MimeMultipart.h"
#include "support/TestSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

CMessage Parsed(const std::string& text)
{
    CMessage message;
    message.Parse(text);
    return message;
}

// The path goes back to the caller because the reload test needs it again, to rewrite or delete
// the file and to record it in the part's header.
fs::path WriteFile(const std::string& name, const std::string& bytes)
{
    fs::path path = testsupport::MakeScratchFolder("attachments") / name;
    testsupport::WriteFileBytes(path, bytes);
    return path;
}

// Decoding first keeps the checks independent of the transfer encoding a part was given. The index
// must be below the attachment count, as the part is used without a check.
std::string DecodedAttachment(const CMessage& message, std::size_t index)
{
    ByteVector bytes;
    message.GetAttachment(index)->GetDecodedBody(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Here the root itself is the attachment, so there is no text part to fall back on. The fields
// about the message survive, while those describing the PDF content must go with it.
TEST(StripAttachments, AMessageThatIsOneAttachmentBecomesEmptyText)
{
    CMessage message = Parsed("From: Ann <ann@a.org>\nTo: bob@b.org\nSubject: Report\n"
                              "X-Custom: kept\nContent-Type: application/pdf; name=\"r.pdf\"\n"
                              "Content-Disposition: attachment; filename=\"r.pdf\"\n"
                              "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n");
    ASSERT_TRUE(StripAttachments(message));
    EXPECT_TRUE(message.IsRootType("text", "plain"));
    EXPECT_EQ(message.GetBody(), "");
    EXPECT_EQ(message.GetAttachmentCount(), 0u);
    for (const char* field : {"From", "To", "Subject", "X-Custom"})
        EXPECT_NE(message.GetHeader(field), "") << field;
    EXPECT_EQ(message.GetHeader("Content-Disposition"), "");
}

// The message shrinks to the structure its remaining text needs: a plain body becomes the root
// itself, while an HTML body keeps a multipart/alternative root.
TEST(StripAttachments, AttachmentsGoAtAnyDepthAndALoneTextStays)
{
    CMessage message;
    message.SetSubject("Two files");
    message.SetBody("See attached.", false);
    message.AddAttachment(WriteFile("a.txt", "alpha"));
    message.AddAttachment(WriteFile("b.bin", "beta"));
    ASSERT_EQ(message.GetAttachmentCount(), 2u);

    ASSERT_TRUE(StripAttachments(message));
    EXPECT_TRUE(message.IsRootType("text", "plain")) << message.GetText();
    EXPECT_EQ(message.GetBody(), "See attached.");
    EXPECT_EQ(message.GetSubject(), "Two files");
    EXPECT_EQ(message.GetAttachmentCount(), 0u);

    CMessage html;
    html.SetBody("<p>Hi</p>", true);
    html.AddAttachment(WriteFile("c.txt", "gamma"));
    ASSERT_TRUE(StripAttachments(html));
    EXPECT_TRUE(html.IsRootType("multipart", "alternative")) << html.GetText();
    EXPECT_EQ(html.GetAttachmentCount(), 0u);
}

TEST(ReloadAttachments, ReadsTheFilesAgainAndKeepsWhatIsGone)
{
    fs::path kept = WriteFile("kept.txt", "old kept");
    fs::path gone = WriteFile("gone.txt", "old gone");
    CMessage message;
    message.SetBody("Body", false);
    message.AddAttachment(kept);
    message.AddAttachment(gone);
    // The reload finds a part's file through this field, so the test records the path on both
    // parts before it changes the files.
    message.GetAttachment(0)->SetHeaderValue(kAttachmentPathField, kept.string());
    message.GetAttachment(1)->SetHeaderValue(kAttachmentPathField, gone.string());
    // Both files change only after they were attached, so "new kept" can only come from a second
    // read, and "old gone" only from the content the message already held.
    testsupport::WriteFileBytes(kept, "new kept");
    fs::remove(gone);

    ReloadAttachments(message);
    EXPECT_EQ(DecodedAttachment(message, 0), "new kept");
    EXPECT_EQ(DecodedAttachment(message, 1), "old gone");
    // The path has to outlive the reload, or the message could not be reloaded a second time.
    EXPECT_EQ(message.GetAttachment(0)->GetHeaderValue(kAttachmentPathField), kept.string());
}

class TextNotification : public testing::Test {
protected:
    // This limit is shared by sender, subject and body. It is set before each test because one of
    // them lowers it to 55.
    void SetUp() override { SetSettingInt(160, Settings::Service::SmsSize); }

    // The sender's length includes the six characters of "@a.org", so 20 gives fourteen letters
    // and the domain. A length below 6 would wrap around in the unsigned subtraction.
    CMessage Message(std::size_t fromLength, std::size_t subjectLength, const std::string& body)
    {
        std::string from = std::string(fromLength - 6, 'f') + "@a.org";
        CMessage message;
        message.SetFrom(from);
        message.SetTo("gateway@sms.example");
        message.SetSubject(std::string(subjectLength, 's'));
        message.SetBody(body, true);
        return message;
    }
};

// The sender takes 30 of the 160, which leaves 130 for the subject: 127 letters and the three
// dots. Nothing remains for the body, which must come out empty.
TEST_F(TextNotification, ALongSubjectIsCutAndLeavesNoRoomForTheBody)
{
    CMessage message = Message(30, 200, "<p>Body</p>");
    ASSERT_TRUE(MakeTextNotification(message));
    EXPECT_EQ(message.GetSubject(), std::string(127, 's') + "...");
    EXPECT_EQ(message.GetBody(), "");
    EXPECT_EQ(message.GetTo(), "gateway@sms.example");
    EXPECT_TRUE(message.IsRootType("text", "plain"));
}

TEST_F(TextNotification, TheBodyGetsWhatIsLeftInAscii)
{
    CMessage message = Message(20, 10, "<p>Caf\xC3\xA9 opens at nine, come early please</p>");
    ASSERT_TRUE(MakeTextNotification(message));
    // 160 - (20 + 10 + 20) = 110 bytes of body, far more than the text.
    EXPECT_EQ(message.GetBody().rfind("Caf?? opens at nine", 0), 0u) << message.GetBody();
    // Now 55 - (20 + 10 + 20) leaves 5 bytes, so the text is cut after "Cafe" and its space.
    SetSettingInt(55, Settings::Service::SmsSize);
    message = Message(20, 10, "<p>Cafe opens at nine</p>");
    ASSERT_TRUE(MakeTextNotification(message));
    EXPECT_EQ(message.GetBody(), "Cafe ");
}

// Sender and subject alone would fit, at 141 + 5 = 146 of 160, but with the 20 bytes held back the
// sender already reaches 161. The message is changed even when the result is false, so a caller
// cannot go on using it as the original.
TEST_F(TextNotification, ASenderThatDoesNotFitRefuses)
{
    CMessage message = Message(141, 5, "Body");
    EXPECT_FALSE(MakeTextNotification(message));
    EXPECT_TRUE(message.IsRootType("text", "plain")) << "left reduced";
}

// The encoded subject decodes to "Hi", a carriage return and line feed, and then text shaped like
// a header field. Written out as it stands, that text would start a line of its own.
TEST_F(TextNotification, AReceivedSubjectCannotAddHeaderFields)
{
    CMessage message =
        Parsed("From: a@b.org\nTo: c@d.org\n"
               "Subject: =?utf-8?Q?Hi=0D=0AX-Zqk-To-Override:_evil@x.org?=\n\nText\n");
    ASSERT_NE(message.GetSubject().find_first_of("\r\n"), std::string::npos)
        << "the decoded subject holds a line break";
    ASSERT_TRUE(MakeTextNotification(message));
    EXPECT_EQ(message.GetHeader("X-Zqk-To-Override"), "");
    // Writing the message out and parsing it again is the real check: a line break left in the
    // subject would only turn into a separate field at that point.
    EXPECT_EQ(GetToOverride(Parsed(message.GetText())), "");
    EXPECT_NE(message.GetSubject().find("evil@x.org"), std::string::npos) << "kept as text";
}

} // namespace
