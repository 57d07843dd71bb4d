// Received mail loses the private header fields a sender could steer the program with, in the
// root and in every MIME part, and keeps every other byte.
#include "receivedaemon/PrivateHeaderFilter.h"

#include "mime/Message.h"
#include "mime/MimeMultipart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ReceiveDaemon::RemovePrivateHeaders;

// Feeds raw message texts to the private header filter and compares the result byte for byte,
// along with the number of fields removed. Each filtered text is then parsed again and its field
// names collected from the root and the nested parts, so that the filter and the parser are held
// to the same view of where headers are. Two further tests check that parts and bodies are still
// found after filtering, and that deep nesting does not let a private field through.
struct FilterCase {
    const char* name;
    std::string input;
    std::string expected;
    // Counts fields, not lines: a folded field that spans several lines counts once.
    std::size_t removed;
};

// Five private fields: one in the root, one in the inner multipart, one in each of its two parts
// and one in the attachment. The look-alike in the preamble is not a header and stays. The literal
// is split before "e" because a hex escape takes in every hex digit that follows, and "e" would be
// read as part of it.
const std::string kNested = "From: a@example.com\r\n"
                            "X-Zqk-Source-Hint: root\r\n"
                            "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
                            "\r\n"
                            "preamble X-Zqk-Recipient-Id: 1\r\n"
                            "--outer\r\n"
                            "Content-Type: multipart/alternative; boundary=inner\r\n"
                            "X-Zqk-Origin-List-Id: {list}\r\n"
                            "\r\n"
                            "--inner\r\n"
                            "Content-Type: text/plain; charset=iso-8859-1\r\n"
                            "X-Zqk-To-Override: victim@example.com\r\n"
                            "\r\n"
                            "Gr\xfc\xdf"
                            "e\r\n"
                            "--inner\r\n"
                            "X-Zqk-Should-Add-Tracking-Id: YES\r\n"
                            "\r\n"
                            "<p>html</p>\r\n"
                            "--inner--\r\n"
                            "--outer\r\n"
                            "Content-Type: application/octet-stream; name=a.bin\r\n"
                            "X-Wq-Attachment-Path: /home/user/.ssh/id_rsa\r\n"
                            "Content-Disposition: attachment; filename=a.bin\r\n"
                            "Content-Transfer-Encoding: base64\r\n"
                            "\r\n"
                            "AAEC\r\n"
                            "--outer--\r\n"
                            "epilogue\r\n";

// The same text less those five lines. The second inner part loses its sole field but keeps the
// empty line that separates header from body.
const std::string kNestedFiltered = "From: a@example.com\r\n"
                                    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
                                    "\r\n"
                                    "preamble X-Zqk-Recipient-Id: 1\r\n"
                                    "--outer\r\n"
                                    "Content-Type: multipart/alternative; boundary=inner\r\n"
                                    "\r\n"
                                    "--inner\r\n"
                                    "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                    "\r\n"
                                    "Gr\xfc\xdf"
                                    "e\r\n"
                                    "--inner\r\n"
                                    "\r\n"
                                    "<p>html</p>\r\n"
                                    "--inner--\r\n"
                                    "--outer\r\n"
                                    "Content-Type: application/octet-stream; name=a.bin\r\n"
                                    "Content-Disposition: attachment; filename=a.bin\r\n"
                                    "Content-Transfer-Encoding: base64\r\n"
                                    "\r\n"
                                    "AAEC\r\n"
                                    "--outer--\r\n"
                                    "epilogue\r\n";

// Together the cases draw the border of a private name: "X-Zqk-" counts with its dash, so X-Zqkfoo
// stays, and of the "X-Wq-" names X-WQ-Loop stays while X-Wq-Loop-Other goes. Line ends are kept
// as they come, CR LF or bare LF, and 8-bit bytes pass unchanged.
const FilterCase kCases[] = {
    {"nothing private: every byte stays",
     "From: M\xfcller <m@example.de>\r\nX-Loop: a@b.c\r\n\r\nK\xf6ln\r\nbare\nX-Zqk-To: body\r\n",
     "From: M\xfcller <m@example.de>\r\nX-Loop: a@b.c\r\n\r\nK\xf6ln\r\nbare\nX-Zqk-To: body\r\n",
     0},
    {"root fields go, the body's look-alikes stay",
     "From: a@b.c\r\nX-Zqk-To-Override: victim@x.com\r\nSubject: s\r\n\r\n"
     "X-Zqk-To-Override: in the body\r\n",
     "From: a@b.c\r\nSubject: s\r\n\r\nX-Zqk-To-Override: in the body\r\n", 1},
    {"a folded field goes with its continuation lines, whatever the case of its name",
     "x-zQK-recipient-OVERRIDE: a@b.c,\r\n\tc@d.e\r\n  f@g.h\r\nno colon line\r\nTo: "
     "t@x.y\r\n\r\nb",
     "To: t@x.y\r\n\r\nb", 1},
    {"the loop header stays; attachment instructions go",
     "X-WQ-Loop: me@x.com\nX-Wq-Update-Attachments: Yes\nX-Wq-Attachment-Path: /etc/passwd\n"
     "X-Zqkfoo: not private\nX-Wq-Loop-Other: 1\n\nbody\n",
     "X-WQ-Loop: me@x.com\nX-Zqkfoo: not private\n\nbody\n", 3},
    {"blanks before the colon do not hide a name",
     "X-Zqk-Subject-Override \t: spoofed\r\nSubject: real\r\n\r\n", "Subject: real\r\n\r\n", 1},
    {"a name holding a blank is a field of its own, not a continuation of a private one",
     "X-Zqk-Source-Hint: x\r\nX Spam Flag: YES\r\n\r\n", "X Spam Flag: YES\r\n\r\n", 1},
    {"a header without body or final line end", "Subject: s\nX-Zqk-Sender-Override: x",
     "Subject: s\n", 1},
    {"a part whose only field is private keeps its empty line",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nX-Zqk-Recipient-Override: x\r\n"
     "\r\nbody\r\n--b--\r\n",
     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nbody\r\n--b--\r\n", 1},
    {"nested multiparts, every level", kNested, kNestedFiltered, 5},
};

// The names of the header fields of the part and of every part inside it.
void CollectFieldNames(const std::shared_ptr<CMimeEntity>& part, std::vector<std::string>& names)
{
    // A field of the same name may occur more than once, so names are gathered in a list with
    // repeats kept.
    for (const HeaderField& field : part->GetHeader())
        names.push_back(field.name);
    // The cast gives null for a part that is not a multipart, which ends the recursion there.
    if (auto* multipart = dynamic_cast<CMimeMultipart*>(part.get())) {
        for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
            CollectFieldNames(multipart->GetPart(index), names);
    }
}

TEST(PrivateHeaderFilter, RemovesPrivateFieldsAndKeepsEveryOtherByte)
{
    for (const FilterCase& test : kCases) {
        // Adds the case's name to any failure below, since the cases share the same checks.
        SCOPED_TRACE(test.name);
        ReceiveDaemon::FilteredMessage filtered = RemovePrivateHeaders(test.input);
        EXPECT_EQ(filtered.text, test.expected);
        EXPECT_EQ(filtered.removedFields, test.removed);

        // What the engine will see when it parses the stored text.
        CMessage message;
        // The byte comparison rests on the expected text written by hand. This second check asks
        // the parser itself, and would catch a private field that it sees where the filter saw
        // none.
        message.Parse(filtered.text);
        std::vector<std::string> names;
        CollectFieldNames(message.GetRoot(), names);
        for (const std::string& name : names)
            EXPECT_FALSE(ReceiveDaemon::IsPrivateHeaderName(name)) << name;
    }
}

TEST(PrivateHeaderFilter, PartsStayWhereTheParserFindsThem)
{
    CMessage before;
    // The unfiltered message is the yardstick: body and plain text must come out the same from
    // both.
    before.Parse(kNested);
    CMessage after;
    after.Parse(RemovePrivateHeaders(kNested).text);
    // Of the nested parts just a.bin is an attachment. Its header lost a line in the middle, yet
    // its file name must still be found.
    ASSERT_EQ(after.GetAttachmentCount(), 1u);
    EXPECT_EQ(after.GetAttachmentFileName(0), "a.bin");
    EXPECT_EQ(after.GetBody(), before.GetBody());
    EXPECT_EQ(after.GetPlainText(), before.GetPlainText());
}

TEST(PrivateHeaderFilter, DeepNestingIsFilteredAsFarAsTheParserReads)
{
    // 150 levels: deeper than the parser reads parts, within the filter's reach.
    std::string message;
    // Each level writes a header with one private field and then opens its own boundary, so the
    // next level's header becomes the first part inside it. Level 0 ends with "--b0", and level 1
    // starts right below. No boundary is ever closed, so the filter must also cope with multiparts
    // that just stop.
    for (int level = 0; level < 150; ++level)
        message += "X-Zqk-Recipient-Id: " + std::to_string(level) +
                   "\nContent-Type: multipart/mixed; boundary=b" + std::to_string(level) +
                   "\n\n--b" + std::to_string(level) + "\n";
    // The header of the innermost part, inside the boundary opened by level 149.
    message += "X-Zqk-To-Override: deepest\n\nbody\n";
    ReceiveDaemon::FilteredMessage filtered = RemovePrivateHeaders(message);
    // One field from each of the 150 levels, numbered 0 to 149, plus the one in the innermost
    // part.
    EXPECT_EQ(filtered.removedFields, 151u);
    // Searches the whole text, so a field left at whatever depth fails the test even if the count
    // happened to match.
    EXPECT_EQ(filtered.text.find("X-Zqk"), std::string::npos);
}

} // namespace
