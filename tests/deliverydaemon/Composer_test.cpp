/*
 * Tests the composer's work on recipients, headers, checks and body text. A recipient choice is
 * kept as text in the To header: a prefix names its kind, and ParseRecipientText builds the
 * matching object from it again, so a choice survives being saved. CheckHeaders collects warnings
 * and errors, and ConfirmCheckResult shows them one by one in message boxes, which the tests
 * answer through a hook with a prepared list of answers. The other tests cover resetting,
 * converting between HTML and plain text, and loading and saving files.
 */
#include "deliverydaemon/Composer.h"
#include "deliverydaemon/ComposerCheck.h"
#include "deliverydaemon/ComposerRecipients.h"

#include "memberdaemon/ComparisonOperator.h"
#include "memberdaemon/MemberRecordFilterField.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Composer = CMimeMessageComposer;
using DeliveryDaemon::BroadcastTarget;

const std::string kGuid = "{0D0B4C41-6B5C-4C6E-9E8C-8E5B1C1D2E3F}";
const std::string kOtherGuid = "{7A1C2B3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";

// The lists of a broadcast and members whose address ends in "@example.com".
BroadcastTarget TargetOf(const std::vector<std::string>& listGuids)
{
    BroadcastTarget target;
    for (const std::string& guid : listGuids)
        target.AddList(guid);
    target.AddCondition(MemberDaemon::MemberRecordFilterField::FromName("Email"),
                        MemberDaemon::ComparisonOperator::FromName("ends with"), "@example.com");
    return target;
}

// Puts the HTML straight into the message, without SetHtmlBody and its handling of references.
CMessage HtmlMessage(const std::string& html)
{
    CMessage message;
    message.SetBody(html, true);
    return message;
}

// Marks errors in the text, so one comparison covers titles, severity and order.
std::vector<std::string> Titles(const Composer::CheckResult& result)
{
    std::vector<std::string> titles;
    for (const Composer::CheckItem& item : result.GetItems())
        titles.push_back(item.title + (item.isError ? " (error)" : ""));
    return titles;
}

TEST(ComposerRecipients, AMailingListChoiceSurvivesTheMessageTextAndAFile)
{
    const Composer::RecipientMailingLists lists(TargetOf({kGuid, kOtherGuid}));
    const std::string value = lists.GetHeaderValue();
    ASSERT_EQ(value.rfind("$RML=", 0), 0u);
    // A line end inside the value would break the header, so the lines of the base64 text are
    // separated by tabs instead.
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(value.find('\t'), std::string::npos) << "a target this long spans base64 lines";

    Composer composer(CMessage(), lists);
    const fs::path file = testsupport::MakeScratchFolder("rml") / "broadcast.eml";
    composer.SaveMessage(file);
    CMessage loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    // Writing and loading the file has to give back the value character for character, tabs
    // included, or the target could not be read from it.
    EXPECT_EQ(loaded.GetTo(), value);

    // The object stays owned here; readBack below only points into it.
    std::unique_ptr<Composer::Recipient> parsed = Composer(loaded).ParseRecipient();
    auto* readBack = dynamic_cast<Composer::RecipientMailingLists*>(parsed.get());
    ASSERT_NE(readBack, nullptr);
    EXPECT_TRUE(readBack->GetTarget() == lists.GetTarget());
    EXPECT_EQ(readBack->GetTarget().GetListGuids(), (std::vector<std::string>{kGuid, kOtherGuid}));
    // Writing the parsed target again gives the same text, so loading and saving do not change a
    // message.
    EXPECT_EQ(readBack->GetHeaderValue(), value);
}

TEST(ComposerRecipients, TheHeaderValueNamesTheKind)
{
    std::unique_ptr<Composer::Recipient> predefined = Composer::ParseRecipientText("$PML=");
    ASSERT_NE(dynamic_cast<Composer::RecipientPredefined*>(predefined.get()), nullptr);
    EXPECT_EQ(predefined->GetDisplayText(), "");
    EXPECT_EQ(predefined->GetHeaderValue(), "$PML=");
    EXPECT_FALSE(predefined->IsEditable());
    EXPECT_TRUE(predefined->Validate().IsEmpty());
    // The text of a predefined choice cannot be edited, so setting it throws instead of being
    // ignored.
    EXPECT_THROW(predefined->SetText("a@b.c"), CZqkException);

    // Blanks around the value are dropped before the prefix is looked at.
    EXPECT_EQ(Composer::ParseRecipientText(" $PML=Members ")->GetHeaderValue(), "$PML=Members");

    // Whatever has no known prefix is an address list, the empty text included. The prefix counts
    // only in capitals, so "$pml=x" is taken as typed text and kept unchanged.
    for (const char* typed : {"$pml=x", "ann@example.org, bob@example.org", ""}) {
        std::unique_ptr<Composer::Recipient> list = Composer::ParseRecipientText(typed);
        ASSERT_NE(dynamic_cast<Composer::RecipientEmailAddressList*>(list.get()), nullptr) << typed;
        EXPECT_EQ(list->GetHeaderValue(), typed);
        EXPECT_TRUE(list->IsEditable());
    }

    // A known prefix with an unreadable value throws and does not fall back to an address list,
    // which would treat the coded text as an address.
    EXPECT_THROW(Composer::ParseRecipientText("$RML=bm90IGEgdGFyZ2V0"), CZqkException)
        << "a value that holds no target";
}

TEST(ComposerRecipients, AMailingListChoiceWithoutListsAsksForOne)
{
    Composer::RecipientMailingLists lists;
    EXPECT_EQ(lists.GetDisplayText(),
              "Click the \"To\" button to select recipients of this message...");
    // A choice without lists is an error and not a warning, so ConfirmCheckResult cannot let it
    // pass.
    EXPECT_EQ(Titles(lists.Validate()),
              (std::vector<std::string>{"No mailing list selected. (error)"}));
    EXPECT_THROW(lists.SetText("x"), CZqkException);

    // GetTarget gives access to the target itself, so adding a list here changes the choice.
    // Validation then passes although the test has created no such list: it asks for a choice, not
    // for the list's existence.
    lists.GetTarget().AddList(kGuid);
    EXPECT_EQ(lists.GetDisplayText(), "Subscribers.");
    EXPECT_TRUE(lists.Validate().IsEmpty());
}

TEST(ComposerChecks, FromThenCcThenTheRecipientsInThatOrder)
{
    // Only the missing recipient is an error; an empty From and malformed addresses are warnings
    // that the user may ignore. In the last case "$PML=" comes in through an address list and yet
    // is not called invalid: the text in the header decides the kind, not the class that wrote it.
    const struct {
        const char* from;
        const char* cc;
        const char* to;
        std::vector<std::string> titles;
    } cases[] = {
        {"club@example.org", "", "ann@example.org", {}},
        {"   ", "", "ann@example.org", {"From: is empty."}},
        {"club@example.org", "x", "ann@example.org", {"Invalid email address."}},
        // The message keeps no blank header value, so a CC of blanks is no CC at all.
        {"club@example.org", "  ", "ann@example.org", {}},
        {"not an address",
         "x",
         "  ",
         {"Invalid email address.", "Invalid email address.", "No recipient address. (error)"}},
        {"", "", "ann at example", {"From: is empty.", "Invalid email address."}},
        {"", "", "$PML=", {"From: is empty."}},
    };
    for (const auto& testCase : cases) {
        Composer composer{CMessage()};
        composer.SetFrom(testCase.from);
        composer.SetCC(testCase.cc);
        composer.SetRecipient(Composer::RecipientEmailAddressList(testCase.to));
        EXPECT_EQ(Titles(composer.CheckHeaders()), testCase.titles) << testCase.to;
    }

    Composer composer{CMessage()};
    composer.SetFrom("bad from");
    composer.SetCC("bad cc");
    composer.SetRecipient(Composer::RecipientEmailAddressList("bad to"));
    const Composer::CheckResult result = composer.CheckHeaders();
    const std::vector<Composer::CheckItem>& items = result.GetItems();
    ASSERT_EQ(items.size(), 3u);
    // The wording names the box concerned, which the equal titles "Invalid email address." do not
    // tell.
    EXPECT_NE(items[0].text.find("\"From\""), std::string::npos);
    EXPECT_EQ(items[1].text, "The contents of the \"CC\" text box appear to be badly formed.");
    EXPECT_EQ(items[2].text, "The contents of the \"To\" text box appear to be badly formed. "
                             "This may cause the SMTP server to reject the message. ");
}

// The boxes shown, and the answers given one after the other.
struct BoxScript {
    // Static because the hook is a plain function without an object; the contents therefore
    // outlive a test.
    static inline std::vector<std::string> shown;
    static inline std::vector<int> answers;

    // Stands in for the user: records main text, content and flags joined by "|", then hands out
    // the next answer.
    static int Answer(MessageBoxRequest& request)
    {
        shown.push_back(request.mainInstruction + "|" + request.content + "|" +
                        std::to_string(request.flags));
        // With no answers left the box is closed with OK, so a test that expects no further box
        // sees it in the record instead of hanging.
        int answer = answers.empty() ? IDOK : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
};

class ComposerConfirmation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both lists may still hold entries from the test before.
        BoxScript::shown.clear();
        BoxScript::answers.clear();
        SetMessageBoxHook(&BoxScript::Answer);
        result_.AddWarning("W1", "first");
        result_.AddWarning("W2", "second");
        result_.AddError("E", "stop");
        // Stands behind the error, so it shows whether the walk really stops there.
        result_.AddWarning("W3", "never shown");
    }
    // Takes the hook away again, so boxes in later tests do not get answers from this script.
    void TearDown() override { SetMessageBoxHook(nullptr); }

    Composer::CheckResult result_;
};

TEST_F(ComposerConfirmation, WarningsCanBeIgnoredUntilTheFirstError)
{
    // The third answer closes the error box. OK there is no consent, and the result is false.
    BoxScript::answers = {IDIGNORE, IDIGNORE, IDOK};
    EXPECT_FALSE(Composer::ConfirmCheckResult(result_, nullptr));
    // Warnings offer Ignore and Cancel, while the error box has just its icon and the default OK
    // button.
    const unsigned warning = MB_ICONWARNING | MB_IGNORECANCEL;
    EXPECT_EQ(BoxScript::shown,
              (std::vector<std::string>{"W1|first|" + std::to_string(warning),
                                        "W2|second|" + std::to_string(warning),
                                        "E|stop|" + std::to_string(MB_ICONERROR)}));
}

TEST_F(ComposerConfirmation, CancellingAWarningShowsNothingMore)
{
    BoxScript::answers = {IDCANCEL};
    EXPECT_FALSE(Composer::ConfirmCheckResult(result_, nullptr));
    EXPECT_EQ(BoxScript::shown.size(), 1u);
}

TEST_F(ComposerConfirmation, IgnoredWarningsAloneLetSendingGoOn)
{
    Composer::CheckResult warnings;
    warnings.AddWarning("W1", "first");
    BoxScript::answers = {IDIGNORE};
    EXPECT_TRUE(Composer::ConfirmCheckResult(warnings, nullptr));
    // A result without items needs no consent and shows no box, which is why the count below is
    // still 1.
    EXPECT_TRUE(Composer::ConfirmCheckResult(Composer::CheckResult(), nullptr));
    EXPECT_EQ(BoxScript::shown.size(), 1u);
}

TEST(ComposerHeaders, PriorityIsHighLowOrNormal)
{
    // The number at the start counts, and just 1 and 5 are kept: "1 (Highest)" gives 1, while 2
    // and 15 become the normal 3. So do an empty value and "x1", which does not start with a
    // number.
    const struct {
        const char* value;
        int priority;
    } cases[] = {{"1", 1}, {"5", 5}, {"2", 3}, {"", 3}, {"1 (Highest)", 1}, {"x1", 3}, {"15", 3}};
    for (const auto& testCase : cases) {
        CMessage message;
        message.SetHeader("X-Priority", testCase.value);
        EXPECT_EQ(Composer(message).GetPriority(), testCase.priority) << testCase.value;
    }
    Composer composer{CMessage()};
    composer.SetPriority(5);
    EXPECT_EQ(composer.GetMessage().GetHeader("X-Priority"), "5");
}

TEST(ComposerHeaders, ANewComposerIsAnEmptyBroadcastAndResetKeepsItsRecipients)
{
    Composer broadcast;
    // A new composer already carries the coded form of a mailing list choice without lists, not an
    // empty To.
    EXPECT_EQ(broadcast.GetMessage().GetTo(), Composer::RecipientMailingLists().GetHeaderValue());
    EXPECT_FALSE(broadcast.IsHtml());
    EXPECT_TRUE(broadcast.IsBodyEmpty());

    CMessage reply;
    reply.SetFrom("club@example.org");
    reply.SetSubject("Re: hello");
    reply.SetBody("Thanks", false);
    Composer composer(reply, Composer::RecipientPredefined());
    EXPECT_EQ(composer.GetMessage().GetTo(), "$PML=");
    composer.SetSubject("changed");
    // True asks for an HTML body. From, subject and body are cleared, but To stays, because the
    // kind of recipient belongs to the editor and not to the text.
    composer.Reset(true);
    EXPECT_EQ(composer.GetFrom(), "");
    EXPECT_EQ(composer.GetSubject(), "");
    EXPECT_EQ(composer.GetMessage().GetTo(), "$PML=");
    EXPECT_TRUE(composer.IsHtml());
    // The page shown below counts as empty although it holds a div with a blank, whereas an empty
    // p in the next test does not.
    EXPECT_TRUE(composer.IsBodyEmpty());
    EXPECT_EQ(composer.GetBody(), "<HTML>\n<BODY>\n<DIV> </DIV>\n</BODY>\n</HTML>");
}

TEST(ComposerBody, EmptyMeansNothingButBlanksInsideTheBody)
{
    // Blank, tab and line feed count as nothing, but a carriage return counts as content. A body
    // tag that is not closed reaches to the end of the text, so "<html><body>" is empty and one
    // more x makes it filled.
    const struct {
        const char* html;
        bool empty;
    } cases[] = {
        {"<html><body> \n\t</body></html>", true},
        {"<html><body></body></html>", true},
        {"<html><body>\r</body></html>", false},
        {"<html><body><p></p></body></html>", false},
        {"<html><body><div>&nbsp;x</div></body></html>", false},
        {"<html><body>", true},
        {"<html><body>x", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Composer(HtmlMessage(testCase.html)).IsBodyEmpty(), testCase.empty)
            << testCase.html;

    CMessage plain;
    plain.SetBody("words", false);
    EXPECT_FALSE(Composer(plain).IsBodyEmpty());
}

TEST(ComposerBody, PlainTextConvertsToAnHtmlPageAndBack)
{
    CMessage plain;
    // Has a character that HTML must escape, a line end and a tab, the three things a conversion
    // could lose.
    plain.SetBody("a<b\n\tindented", false);
    Composer composer(plain);

    composer.ConvertToHtml();

    ASSERT_TRUE(composer.IsHtml());
    const std::string body = composer.GetBody();
    EXPECT_NE(body.find("a&lt;b<br>"), std::string::npos) << body;
    EXPECT_NE(body.find("<div>"), std::string::npos) << body;
    EXPECT_FALSE(composer.IsBodyEmpty());
    // Converting again must not escape the text a second time, which would turn &lt; into
    // &amp;lt;.
    composer.ConvertToHtml();
    EXPECT_EQ(composer.GetBody(), body) << "an HTML message stays as it is";

    EXPECT_TRUE(composer.ConvertToPlainText());
    EXPECT_FALSE(composer.IsHtml());
    // The escape is undone on the way back.
    EXPECT_NE(composer.GetPlainText().find("a<b"), std::string::npos);
}

TEST(ComposerFiles, LoadingKeepsTheEditorsRecipients)
{
    const fs::path folder = testsupport::MakeScratchFolder("composer-files");
    CMessage stored;
    stored.SetFrom("club@example.org");
    stored.SetTo("someone@example.org");
    stored.SetSubject("Stored");
    ASSERT_TRUE(stored.SaveToFile(folder / "stored.eml"));
    BroadcastTarget target;
    target.AddList(kGuid);
    Composer composer{CMessage(), Composer::RecipientMailingLists(target)};

    composer.LoadMessage(folder / "stored.eml");

    EXPECT_EQ(composer.GetSubject(), "Stored");
    EXPECT_EQ(composer.GetMessage().GetTo(),
              Composer::RecipientMailingLists(target).GetHeaderValue());

    // A failed load throws and leaves the message loaded before in place, as the subject after it
    // shows.
    try {
        composer.LoadMessage(folder / "missing.eml");
        FAIL();
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error loading the message");
    }
    EXPECT_EQ(composer.GetSubject(), "Stored");
    try {
        // Saving does not create a missing folder; it reports the error.
        composer.SaveMessage(folder / "no-such-folder" / "x.eml");
        FAIL();
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error saving the message");
    }
}

TEST(ComposerFiles, TextFilesBecomeTheBodyAndTheBodyATextFile)
{
    const fs::path folder = testsupport::MakeScratchFolder("composer-text");
    // Line ends are CR LF in the file and a single LF in the body, and SaveAsText puts the CR
    // back, so the text goes through the composer and out again byte for byte.
    testsupport::WriteFileBytes(folder / "in.txt", "Line one\r\nLine two\r\n");
    Composer composer{CMessage()};

    composer.ImportText(folder / "in.txt");
    EXPECT_EQ(composer.GetBody(), "Line one\nLine two\n");
    composer.SaveAsText(folder / "out.txt");
    EXPECT_EQ(testsupport::ReadFileBytes(folder / "out.txt"), "Line one\r\nLine two\r\n");
    // A missing text file is an error and not an empty body.
    EXPECT_THROW(composer.ImportText(folder / "missing.txt"), CZqkException);
}

} // namespace
