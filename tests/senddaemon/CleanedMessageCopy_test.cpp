/*
 * Checks the copy of a message that is written for sending: a short header made from a list of
 * wanted fields, followed by the untouched body. The tests write a message file, call
 * WriteCleanedCopy and compare the bytes of the result, most of them through one helper that uses
 * the kept-header list of CSmtpMessageSender3. The message file itself must never change, and a
 * failed call must leave no copy behind.
 */
#include "senddaemon/CleanedMessageCopy.h"
#include "senddaemon/SmtpMessageSender3.h"
#include "utility/runtime/LastError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace SendDaemon;
namespace fs = std::filesystem;

namespace {

// Returns the cleaned copy's bytes, or an empty text if writing failed, in which case the EXPECT
// has already recorded the reason. Reading "1.eml.clean" by name also pins what CleanedCopyPath
// appends.
std::string CleanedCopyOf(const std::string& message)
{
    fs::path folder = testsupport::MakeScratchFolder("clean");
    testsupport::WriteFileBytes(folder / "1.eml", message);
    bool written = WriteCleanedCopy(folder / "1.eml", CleanedCopyPath(folder / "1.eml"), CSmtpMessageSender3::kKeptHeaders);
    EXPECT_TRUE(written) << GetLastErrorMessage();
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "1.eml"), message) << "the message file changed";
    return written ? testsupport::ReadFileBytes(folder / "1.eml.clean") : "";
}

TEST(CleanedMessageCopy, KeepsTheListedHeadersInListOrderAndTheBodyByteForByte)
{
    // The body holds a blank line, a leading dot, a line that looks like a header to be dropped,
    // and no final line end. Filtering must therefore stop at the first blank line of the message.
    const std::string body = "First line\r\n\r\n.dot line\r\nX-Zqk-To-Override: stays, it is body text\r\nno line end";
    const std::string message = "Received: from relay\r\n"
                                "X-Zqk-Recipient-Override: secret@example.org\r\n"
                                "Subject: Hello\r\n"
                                "Message-ID: <1@example.org>\r\n"
                                "BCC: hidden@example.org\r\n"
                                "x-wq-loop: first\r\n"
                                "To: Bo <bo@example.org>,\r\n\tCy <cy@example.org>\r\n"
                                "X-Mailer: \r\n"
                                "From: Ann <ann@example.org>\r\n"
                                "X-WQ-Loop: second\r\n"
                                "Sender: list@example.org\r\n"
                                "List-Unsubscribe: <https://example.org/u?e=bo%40example.org>\r\n"
                                "X-MimeOLE: Produced By Another Client\r\n"
                                "References: <0@example.org>\r\n"
                                "\r\n" +
                                body;
    // Fields come out in the order of the list, not of the message. Of the two loop fields the
    // first is taken, with its name spelled as it was, and the folded To field keeps its second
    // line. The X-Mailer field has no value and is left out.
    EXPECT_EQ(CleanedCopyOf(message), "From: Ann <ann@example.org>\r\n"
                                      "To: Bo <bo@example.org>,\r\n\tCy <cy@example.org>\r\n"
                                      "Subject: Hello\r\n"
                                      "Message-ID: <1@example.org>\r\n"
                                      "References: <0@example.org>\r\n"
                                      "x-wq-loop: first\r\n"
                                      "Sender: list@example.org\r\n"
                                      "List-Unsubscribe: <https://example.org/u?e=bo%40example.org>\r\n"
                                      "\r\n" +
                                          body);
}

TEST(CleanedMessageCopy, OddShapesOfMessageFiles)
{
    // Header lines end in CR LF in the copy even if the message had bare line feeds, while the
    // body keeps its own. The blank line after the header is written even when the message has no
    // body or none of its fields is kept.
    struct Case {
        const char* name;
        std::string message;
        std::string cleaned;
    } cases[] = {
        {"bare line feeds", "Subject: Hi\nX-Zqk-Source-Hint: 7\n\nBody\n", "Subject: Hi\r\n\r\nBody\n"},
        {"no body", "Subject: Hi\r\nCC: cy@example.org\r\n", "Subject: Hi\r\nCC: cy@example.org\r\n\r\n"},
        {"no header", "\r\nOnly a body\r\n", "\r\nOnly a body\r\n"},
        {"nothing kept", "Received: from relay\r\n\r\nBody\r\n", "\r\nBody\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(CleanedCopyOf(test.message), test.cleaned);
    }
}

TEST(CleanedMessageCopy, TakesTheFirstFieldWithAValueThenTheAddedFields)
{
    fs::path folder = testsupport::MakeScratchFolder("clean");
    // The first Subject is empty, so the search goes on and takes "Second", which still stands
    // first because the list names Subject first.
    testsupport::WriteFileBytes(folder / "1.eml", "Subject:\r\nTo: bo@example.org\r\nSubject: Second\r\n\r\nBody\r\n");
    // The line break within the value becomes one space, so "BCC:" stays part of the referral
    // value and does not begin a field of its own. An added field with an empty value is not
    // written.
    const std::pair<std::string_view, std::string> added[] = {{"referral", "line\r\nBCC: x@example.org"}, {"X-None", ""}};
    const std::string_view kept[] = {"Subject", "To"};
    ASSERT_TRUE(WriteCleanedCopy(folder / "1.eml", folder / "1.eml.clean", kept, added)) << GetLastErrorMessage();
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "1.eml.clean"),
              "Subject: Second\r\nTo: bo@example.org\r\nreferral: line BCC: x@example.org\r\n\r\nBody\r\n");
}

TEST(CleanedMessageCopy, FindsTheEndOfAHeaderLongerThanOneReadBlock)
{
    // Grows the header beyond 204800 bytes and puts From after all of it. Both From and the blank
    // line are found only if the search carries on from one block to the next.
    std::string header = "Subject: Long\r\n";
    while (header.size() < 200 * 1024)
        header += "Received: from a relay somewhere along a long path of relays\r\n";
    EXPECT_EQ(CleanedCopyOf(header + "From: ann@example.org\r\n\r\nBody\r\n"),
              "From: ann@example.org\r\nSubject: Long\r\n\r\nBody\r\n");
}

TEST(CleanedMessageCopy, AMissingMessageFailsAndLeavesNoCopy)
{
    fs::path folder = testsupport::MakeScratchFolder("clean");
    EXPECT_FALSE(WriteCleanedCopy(folder / "gone.eml", folder / "gone.eml.clean", CSmtpMessageSender3::kKeptHeaders));
    EXPECT_TRUE(HasLastErrorMessage());
    // The target must not exist even as an empty file, or a caller could take it for a finished
    // copy.
    EXPECT_FALSE(fs::exists(folder / "gone.eml.clean"));
}

} // namespace
