// The "Mail Filter" dialog over a real list and a web-form sample: the all-messages choice, the
// live verdict on the sample, an expression that fails while matching, and the variant without
// the sender condition.
#include "ListPageFixture.h"

#include "../controls/WidgetTesting.h"

#include "lists/CConditionsDialog.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <optional>

using namespace DataLayer;

namespace {

// The tests count on a subject that contains "weekly" and not "monthly".
std::string WebFormSample()
{
    return testsupport::ReadFileBytes(testsupport::FixturePath("lists/web-form-crlf.eml"));
}

// The flag switches the condition on and the words are kept apart from it; GetSubjectWords gives a
// reference, so the assignment changes the rule itself.
CRuleInMem SubjectRule(const std::vector<std::string>& words, bool regex = false)
{
    CRuleInMem rule;
    rule.SetUseSubjectWords(1);
    rule.GetSubjectWords() = words;
    rule.SetSubjectWordsAreRegex(regex);
    return rule;
}

class MailFilterTest : public ListPageFixture {
protected:
    // The sample is stored first because the dialog takes it from the settings while it is
    // constructed. The verdict is therefore ready without showing the dialog or pressing OK.
    std::string ResultFor(CRuleInMem& rule, const std::string& sample)
    {
        SetSettingString(sample, Settings::ParseField::Sample);
        CConditionsDialog dialog(List(), registry_.GetBlockedAddresses(), true, rule, nullptr);
        return Child<QLineEdit>(dialog, "matchResult")->text().toStdString();
    }

    void SetUp() override
    {
        ListPageFixture::SetUp();
        // NewList needs the stores that the base SetUp registers, so the order of these two lines
        // matters.
        listSlot_.emplace(NewList("filtered"));
    }

    // Valid from the end of SetUp; before that the optional is empty and must not be dereferenced.
    CMailingList& List() { return *listSlot_; }

    // Made once the fixture has registered the stores.
    std::optional<CMailingList> listSlot_;
};

// The third case keeps a rule that would match, to show that an empty sample gets its own message
// and not a verdict.
TEST_F(MailFilterTest, SampleVerdictFollowsTheRuleAsEdited)
{
    const std::string form = WebFormSample();
    const struct {
        std::vector<std::string> words;
        std::string sample;
        std::string result;
    } cases[] = {
        {{"weekly"}, form, "Sample message matches the filter."},
        {{"monthly"}, form, "Sample message doesn't match the filter."},
        {{"weekly"}, "", "No sample message."},
    };
    for (const auto& c : cases) {
        CRuleInMem rule = SubjectRule(c.words);
        EXPECT_EQ(ResultFor(rule, c.sample), c.result) << c.words.front();
    }
}

TEST_F(MailFilterTest, TypingIntoTheSampleTestsItAgain)
{
    CRuleInMem rule = SubjectRule({"weekly"});
    // Clears a sample that an earlier dialog or test may have left in the settings.
    SetSettingString("", Settings::ParseField::Sample);
    CConditionsDialog dialog(List(), registry_.GetBlockedAddresses(), false, rule, nullptr);
    auto* result = Child<QLineEdit>(dialog, "matchResult");
    EXPECT_EQ(result->text(), "No sample message.");
    // The new text alone must bring the new verdict; no button is pressed. The blank line ends the
    // headers.
    Child<QPlainTextEdit>(dialog, "sample")->setPlainText("Subject: the weekly news\n\nHello");
    EXPECT_EQ(result->text(), "Sample message matches the filter.");
    Child<QRadioButton>(dialog, "allMessages")->click();
    EXPECT_EQ(result->text(), "Sample message matches the filter.");
    // The verdict was already "matches" before the click on allMessages, so it takes a subject
    // without "weekly" to show that the rule no longer counts.
    Child<QPlainTextEdit>(dialog, "sample")->setPlainText("Subject: nothing\n\nHello");
    EXPECT_EQ(result->text(), "Sample message matches the filter."); // every message now
}

TEST_F(MailFilterTest, AnExpressionThatFailsWhileMatchingIsShownNotRaised)
{
    // A stored expression the engine cannot compile raises while matching.
    CRuleInMem rule = SubjectRule({"(weekly"}, true);
    // ResultFor returning at all shows that the exception stayed inside the dialog. Just the start
    // is compared, as the engine's own explanation may follow.
    const std::string result = ResultFor(rule, WebFormSample());
    EXPECT_EQ(result.rfind("Invalid regular expression \"(weekly\"", 0), 0u) << result;
}

TEST_F(MailFilterTest, AllIncomingMessagesClearsTheFlagsButKeepsWordsAndAddresses)
{
    CRuleInMem rule = SubjectRule({"weekly"});
    rule.SetUseToAddresses(1);
    rule.GetToAddresses().push_back("news@lists.example");
    rule.SetMatchAny(1);
    CConditionsDialog dialog(List(), registry_.GetBlockedAddresses(), true, rule, nullptr);
    // A condition in use is enough for the dialog to open on matchingMessages.
    EXPECT_TRUE(Child<QRadioButton>(dialog, "matchingMessages")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "matchAny")->isChecked());
    Child<QRadioButton>(dialog, "allMessages")->click();
    // Follows the click at once, while the rule itself is checked after OK.
    EXPECT_FALSE(Child<QCheckBox>(dialog, "subjectWords")->isEnabled());
    dialog.show();
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(rule.GetUseSubjectWords(), 0);
    EXPECT_EQ(rule.GetUseToAddresses(), 0);
    // The words and addresses outlive their flags, so switching a condition on again finds its old
    // entries.
    EXPECT_EQ(rule.GetSubjectWords(), std::vector<std::string>{"weekly"});
    EXPECT_EQ(rule.GetToAddresses().size(), 1u);

    // The choice shown comes from the flags: all are 0 now, so it opens on all messages although
    // both lists still have entries.
    CConditionsDialog reopened(List(), registry_.GetBlockedAddresses(), true, rule, nullptr);
    EXPECT_TRUE(Child<QRadioButton>(reopened, "allMessages")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(reopened, "toAddresses")->isEnabled());
}

// The stored flag is the rule's sole condition. The third argument, false, leaves out its check
// box, so the dialog sees no condition and shows all messages; OK must still not write a 0 over
// the flag it couldn't show.
TEST_F(MailFilterTest, WithoutTheSenderConditionAStoredFromFlagIsNeitherShownNorChanged)
{
    CRuleInMem rule;
    rule.SetUseFromAddresses(1);
    CConditionsDialog dialog(List(), registry_.GetBlockedAddresses(), false, rule, nullptr);
    EXPECT_EQ(dialog.findChild<QCheckBox*>("fromAddresses"), nullptr);
    EXPECT_TRUE(Child<QRadioButton>(dialog, "allMessages")->isChecked());
    dialog.show();
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(rule.GetUseFromAddresses(), 1);
}

} // namespace
