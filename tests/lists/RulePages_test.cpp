// The Subscribe, Unsubscribe and Reply pages over the built-in rules of a real list: what they
// refuse, what they store, and a store that fails.
#include "ListPageFixture.h"

#include "../controls/WidgetTesting.h"

#include "applydaemon/AutoReplySettings.h"
#include "applydaemon/LeadSettings.h"
#include "controls/UrlLink.h"
#include "lists/CListRulePage.h"
#include "lists/ListPageServices.h"
#include "utility/runtime/ZqkException.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

using namespace DataLayer;

namespace {

// Sender and subject are enough for the page checks to accept the message as edited; the body
// stays empty.
CMessage EditedMessage(const std::string& from, const std::string& subject)
{
    CMessage message;
    message.SetFrom(from);
    message.SetSubject(subject);
    return message;
}

class RulePagesTest : public ListPageFixture {
protected:
    // The page services sit behind one global accessor, so an editMessage put in by one test would
    // still answer in the next if it were not cleared here.
    void TearDown() override
    {
        GetListPageServices() = {};
        ListPageFixture::TearDown();
    }

    // A list whose built-in rules are in place, as the list view creates it.
    CMailingList RuleList(const std::string& name, int kind = kindMailingList)
    {
        // The kind is stored before the rules are ensured, so EnsureBuiltInRules meets a list that
        // already has its final kind. Its result is checked with EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        CMailingList list = NewList(name);
        list.SetIntField(ListColumn::kind, kind);
        EXPECT_TRUE(ApplyDaemon::EnsureBuiltInRules(list));
        return list;
    }

    // EnsureBuilt creates the controls without showing the page, so Child lookups and Validate
    // work on a page that was never on screen.
    std::unique_ptr<CListRulePage> BuiltPage(RulePageKind kind, const CMailingList& list)
    {
        auto page = std::make_unique<CListRulePage>(kind, list, false);
        page->EnsureBuilt();
        return page;
    }
};

TEST_F(RulePagesTest, MessageChecksNameTheFirstUneditedMessageAtItsControl)
{
    // Each case gives the page, the box to flip (empty for none), and the control id and text that
    // Validate must report. The Reply case flips nothing: a freshly loaded Reply page is already
    // refused until its message is edited.
    const struct {
        RulePageKind kind;
        const char* boxes; // clicked in order
        int id;
        std::string message;
    } cases[] = {
        {RulePageKind::subscribe, "doubleOptIn", 1186,
         "Please edit the confirmation message.\n\nClick the \"message\" link."},
        {RulePageKind::subscribe, "reply", 1133,
         "Please edit the reply message.\n\nClick the \"message\" link."},
        {RulePageKind::unsubscribe, "sendNew", 1227,
         "Please edit the new message sent to one or more email addresses.\n\nClick the "
         "\"message\" link."},
        {RulePageKind::reply, "", 1133, "Please edit the reply message.\n\nClick \"Message\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const CMailingList list =
            RuleList("rules", c.kind == RulePageKind::reply ? kindAutoresponder : kindMailingList);
        auto page = BuiltPage(c.kind, list);
        if (*c.boxes) {
            auto* box = Child<QCheckBox>(*page, c.boxes);
            // Subscription by e-mail off does not spare the confirmation message.
            box->setChecked(!box->isChecked());
        }
        // IsValid gives the verdict alone. Validate supplies the control and text through its two
        // out parameters, which start as 0 and empty so that a match can come from nowhere but the
        // call.
        EXPECT_FALSE(page->IsValid());
        int id = 0;
        std::string message;
        page->Validate(id, message);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(message, c.message);
    }
}

// The three headings greyed with the rest while requests by mail are off; the Reply page has no
// such switch, so its headings are always on.
TEST_F(RulePagesTest, SectionHeadingsAreGreyedWhileThePagesActionsAreOff)
{
    const CMailingList list = RuleList("rules");
    for (RulePageKind kind : {RulePageKind::subscribe, RulePageKind::unsubscribe}) {
        auto page = BuiltPage(kind, list);
        page->show();
        auto* byEmail = Child<QCheckBox>(*page, "byEmail");
        // Starts from the off state whatever the rules loaded.
        if (byEmail->isChecked())
            byEmail->click();
        // Each pass finds the box off, clicks it on to see the heading follow, and clicks it off
        // again, which the next heading's first check depends on. The icon must still have a
        // picture while greyed.
        for (const char* name : {"filterSection", "actionsSection", "advancedSection"}) {
            SCOPED_TRACE(name);
            QWidget* heading = Child<QWidget>(*page, name);
            EXPECT_FALSE(heading->isEnabled());
            EXPECT_FALSE(heading->findChild<QLabel*>("icon")->pixmap().isNull());
            byEmail->click();
            EXPECT_TRUE(heading->isEnabled());
            byEmail->click();
        }
    }
    const CMailingList autoresponder = RuleList("reply", kindAutoresponder);
    auto reply = BuiltPage(RulePageKind::reply, autoresponder);
    reply->show();
    EXPECT_TRUE(Child<QWidget>(*reply, "actionsSection")->isEnabled());
}

TEST_F(RulePagesTest, EditingTheConfirmationThroughItsLinkLetsThePageStoreDoubleOptIn)
{
    CMailingList list = RuleList("rules");
    // Takes the place of the message editor: it fills in the message and returns true, as if the
    // person had confirmed, so no editor window has to be driven.
    GetListPageServices().editMessage = [](CMessageInMem& message, auto, QWidget*) {
        message.SetMessage(EditedMessage("news@example.org", "Please confirm"));
        return true;
    };
    auto page = BuiltPage(RulePageKind::subscribe, list);
    // One click each must turn these boxes on, so the test relies on both being clear in a list
    // with fresh built-in rules; the checks after Commit would fail otherwise.
    Child<QCheckBox>(*page, "byEmail")->click();
    Child<QCheckBox>(*page, "doubleOptIn")->click();
    Child<CURLLink>(*page, "confirmationMessage")->Activate();
    EXPECT_TRUE(page->IsValid());
    EXPECT_TRUE(page->IsModified());
    page->Commit();
    EXPECT_FALSE(page->IsModified());
    // Read from the list rather than from the page, so these show what Commit stored.
    EXPECT_TRUE(ApplyDaemon::IsAddLeadEnabled(list));
    EXPECT_TRUE(ApplyDaemon::IsAddLeadConfirmed(list));

    // A second page loads its state from the list, so the ticked box and the subject cannot be
    // left over from the first page.
    auto reopened = BuiltPage(RulePageKind::subscribe, list);
    EXPECT_TRUE(Child<QCheckBox>(*reopened, "doubleOptIn")->isChecked());
    EXPECT_EQ(reopened->Editor().FilterRule().GetReplyMessage().GetMessage().GetSubject(),
              "Please confirm");
}

TEST_F(RulePagesTest, AForwardAddressChecksTheForwardBoxAndRemovingAllLeavesItChecked)
{
    const CMailingList list = RuleList("rules");
    auto page = BuiltPage(RulePageKind::unsubscribe, list);
    auto* forward = Child<QCheckBox>(*page, "forward");
    ASSERT_FALSE(forward->isChecked());
    // Registered before the link is activated, because the dialog is answered while Activate runs;
    // the checks right after that call already see the new address.
    WhenDialogShows("actionAddressesDialog", [](QDialog& dialog) {
        Child<QLineEdit>(dialog, "entry")->setText("boss@example.org");
        Child<QPushButton>(dialog, "add")->click();
        Child<QPushButton>(dialog, "ok")->click();
    });
    Child<CURLLink>(*page, "forwardAddresses")->Activate();
    EXPECT_TRUE(forward->isChecked());
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(page->Editor().ActionRule().GetForwardAddresses().size(), 1u);

    WhenDialogShows("actionAddressesDialog", [](QDialog& dialog) {
        Child<QAbstractItemView>(dialog, "list")->selectAll();
        Child<QPushButton>(dialog, "delete")->click();
        Child<QPushButton>(dialog, "ok")->click();
    });
    Child<CURLLink>(*page, "forwardAddresses")->Activate();
    EXPECT_TRUE(page->Editor().ActionRule().GetForwardAddresses().empty());
    // The link between addresses and box goes one way: adding an address ticks the box, but
    // emptying the list leaves the person's tick alone.
    EXPECT_TRUE(forward->isChecked());
}

TEST_F(RulePagesTest, SubscriptionByEmailOffStoresDoubleOptInOff)
{
    CMailingList list = RuleList("rules");
    // Uses the editor without a page, so the boxes can be set to a pair of values directly, with
    // no control reacting in between.
    ListRulePageEditor editor(RulePageKind::subscribe, list, false);
    editor.Load();
    // With the message edited, an unedited confirmation cannot be the reason double opt-in ends up
    // off.
    editor.FilterRule().GetReplyMessage().SetMessage(EditedMessage("a@example.org", "Confirm"));
    editor.Boxes().byEmail = false;
    editor.Boxes().doubleOptIn = true;
    // Writing to Boxes directly goes past the controls, so the change is reported by hand before
    // Commit.
    editor.MarkModified();
    editor.Commit();
    EXPECT_FALSE(ApplyDaemon::IsAddLeadEnabled(list));
    EXPECT_FALSE(ApplyDaemon::IsAddLeadConfirmed(list));
    EXPECT_FALSE(editor.RequiresIncomingAccount());
}

TEST_F(RulePagesTest, AFailingStoreRaisesTheInternalErrorAndKeepsThePageModified)
{
    for (const RulePageKind kind : {RulePageKind::subscribe, RulePageKind::unsubscribe}) {
        CMailingList list = RuleList("rules");
        ListRulePageEditor editor(kind, list, true);
        // Loading comes before the rule file is replaced, so that the failure falls in Commit and
        // not here.
        editor.Load();
        // The rule table cannot be opened any more: its file became a folder.
        const std::filesystem::path rules = list.GetCompanionPath(".RUL");
        // The file has to go first, since a directory cannot be created under a name that a file
        // still holds.
        std::filesystem::remove(rules);
        std::filesystem::create_directory(rules);
        EXPECT_THROW(editor.Commit(), CZqkException);
        // The page must still count as modified after the throw, so that the edits are not taken
        // for stored ones.
        EXPECT_TRUE(editor.IsModified());
    }
}

TEST_F(RulePagesTest, ReplyPageStoresAZeroThrottleWhenItsBoxIsCleared)
{
    CMailingList list = RuleList("answers", kindAutoresponder);
    // A stored throttle makes the box load ticked, so the single click below clears it.
    ASSERT_TRUE(ApplyDaemon::SetReplyThrottle(ApplyDaemon::ReplyOnlyOnce, list));

    auto page = BuiltPage(RulePageKind::reply, list);
    EXPECT_TRUE(page->MailConstraint().RequiresIncomingAccount());
    auto* throttled = Child<QCheckBox>(*page, "throttled");
    EXPECT_TRUE(throttled->isChecked());
    throttled->click();
    // Without an edited reply message the page would be refused, and Commit would not be reached.
    page->Editor().ActionRule().GetReplyMessage().SetMessage(EditedMessage("me@example.org", "Re"));
    ASSERT_TRUE(page->IsValid());
    page->Commit();
    // Clearing the box stores an interval of zero in place of the earlier ReplyOnlyOnce.
    EXPECT_EQ(ApplyDaemon::GetReplyThrottle(list).count(), 0);
}

} // namespace
