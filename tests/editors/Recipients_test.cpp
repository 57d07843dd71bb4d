// The recipients of a composed message: the "To" forms as the editor reads and checks them, the
// Recipients dialog's model over real list and member files, and its presenter's refusal of an
// empty choice.
#include "deliverydaemon/ComposerCheck.h"
#include "deliverydaemon/ComposerRecipients.h"
#include "editors/BroadcastTargetRecipientModel.h"
#include "editors/RecipientPresenter.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "mime/TransferEncodings.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../deliverydaemon/ListsFixture.h"

#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using Composer = CMimeMessageComposer;
using Names = std::vector<std::string>;

// Flattens the validation result to one string per item, in item order and with the severity in
// front, so that a case can compare number, severity, wording and order in a single equality. An
// empty vector means nothing was found.
std::vector<std::string> Findings(const Composer::Recipient& recipient)
{
    std::vector<std::string> found;
    const Composer::CheckResult result = recipient.Validate();
    for (const Composer::CheckItem& item : result.GetItems())
        found.push_back((item.isError ? "error: " : "warning: ") + item.title);
    return found;
}

TEST(RecipientForms, EachToValueReadsAsItsKindWithItsFindings)
{
    // The kind hangs on the prefix: a blank before "$PML=" does no harm, but "$rml=abc" in lower
    // case is ordinary typed text and draws the address warning. Blank text is an error where a
    // malformed address is a warning. Two full addresses with a semicolon between them pass, while
    // ", bob" without a domain is warned about.
    const struct {
        const char* to;
        const char* kind;
        const char* display;
        std::vector<std::string> findings;
    } cases[] = {
        {"$PML=", "predefined", "", {}},
        {" $PML=Members", "predefined", "Members", {}},
        {"$rml=abc", "typed", "$rml=abc", {"warning: Invalid email address."}},
        {" \t ", "typed", " \t ", {"error: No recipient address."}},
        {"ann@example.org, bob",
         "typed",
         "ann@example.org, bob",
         {"warning: Invalid email address."}},
        {"Ann <ann@example.org>; bob@example.org",
         "typed",
         "Ann <ann@example.org>; bob@example.org",
         {}},
        {"$RML=",
         "lists",
         "Click the \"To\" button to select recipients of this message...",
         {"error: No mailing list selected."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        std::unique_ptr<Composer::Recipient> recipient;
        // The bare "$RML=" row takes the other way in, the instance method on an untouched
        // composer, which must yield a mailing-list recipient with nothing selected yet.
        if (std::string(c.to) == "$RML=")
            recipient = Composer().ParseRecipient(); // a new message
        else
            recipient = Composer::ParseRecipientText(c.to);
        // A recipient that is neither of the two cast targets counts as typed, so that kind is
        // told by exclusion and not by a check of its own class.
        const char* kind =
            dynamic_cast<Composer::RecipientPredefined*>(recipient.get())     ? "predefined"
            : dynamic_cast<Composer::RecipientMailingLists*>(recipient.get()) ? "lists"
                                                                              : "typed";
        EXPECT_STREQ(kind, c.kind);
        EXPECT_EQ(recipient->GetDisplayText(), c.display);
        EXPECT_EQ(Findings(*recipient), c.findings);
        // A recipient that calls itself not editable must refuse free text by throwing.
        // ADD_FAILURE records a missing exception without leaving the loop, so the later rows are
        // still checked.
        if (!recipient->IsEditable()) {
            try {
                recipient->SetText("ann@example.org");
                ADD_FAILURE() << "a kind the user does not type took a text";
            } catch (const CZqkException& error) {
                EXPECT_NE(error.GetMessage().find("MimeMessageComposer"), std::string::npos);
            }
        }
    }
}

class RecipientModelTest : public deliverytest::ListsFixture {
protected:
    void SetUp() override
    {
        // The order of these two calls matters: the filter-field test expects the custom fields at
        // the end of the list in the order they were added.
        lists_.GetMemberMapper()->AddCustomField("Phone");
        lists_.GetMemberMapper()->AddCustomField("City");
    }
    // The setting outlives a test, and the first test below turns it on. Setting it back to 0
    // keeps autoresponder lists out of the names that later tests expect.
    void TearDown() override { SetSettingInt(0, Settings::Execution::AutoresponderMembers); }

    // Without an argument the target is empty, which the model treats as a new broadcast; passing
    // a target stands for reopening a stored one.
    BroadcastTargetRecipientModel Model(const DeliveryDaemon::BroadcastTarget& target = {})
    {
        return BroadcastTargetRecipientModel(target, lists_);
    }
};

TEST_F(RecipientModelTest, ListsByNameFirstOfTwoNamesDeletedDroppedAutorespondersBySetting)
{
    const DataLayer::CMailingList first = NewList("News");
    const DataLayer::CMailingList second = NewList("News");
    DataLayer::CMailingList gone = NewList("Gone");
    NewList("Replies", DataLayer::kindAutoresponder);
    const DataLayer::CMailingList sales = NewList("Sales");
    DeliveryDaemon::BroadcastTarget target;
    target.AddList(gone.GetGuid());
    target.AddList(sales.GetGuid());
    // Deleted after its GUID went into the target, so the target now refers to a list that is
    // gone. The model must leave it out of both the offered names and the selection, and still
    // keep "Sales".
    gone.Delete([] {});

    BroadcastTargetRecipientModel model = Model(target);
    EXPECT_EQ(model.GetMailingLists(), (Names{"News", "News", "Sales"}));
    EXPECT_EQ(model.GetSelectedMailingLists(), (Names{"Sales"}));
    // Changed on a model that has already answered once: the names are worked out anew on the next
    // call, so "Replies" appears without building another model.
    SetSettingInt(1, Settings::Execution::AutoresponderMembers);
    EXPECT_EQ(model.GetMailingLists(), (Names{"News", "News", "Replies", "Sales"}));

    // Names are turned back into GUIDs here. "News" fits two lists and gives the GUID of the one
    // created first, "Nowhere" fits none and is skipped without an error, so three names become
    // two GUIDs.
    model.SetSelectedMailingLists({"News", "Nowhere", "Sales"});
    EXPECT_EQ(model.GetTarget().GetListGuids(), (Names{first.GetGuid(), sales.GetGuid()}));
    // If the two lists shared a GUID, the check above would pass whichever of them had been
    // picked.
    EXPECT_NE(first.GetGuid(), second.GetGuid());
}

TEST_F(RecipientModelTest, FilterRowsBecomeConditionsAndRoundTripThroughTheToHeader)
{
    const DataLayer::CMailingList news = NewList("News");
    const DataLayer::CMailingList sales = NewList("Sales");
    BroadcastTargetRecipientModel model = Model();
    EXPECT_EQ(model.GetFilters(), (std::vector<FilterRow>{{"Active", "equal to", "1"}}))
        << "a new broadcast is for active members";
    const Names fields = model.GetFilterFields();
    EXPECT_EQ(fields.front(), kNoFilterField);
    EXPECT_EQ(Names(fields.end() - 3, fields.end()), (Names{"Active", "Phone", "City"}));
    EXPECT_EQ(model.GetFilterOperators().size(), 16u);

    // The row without a field is dropped whatever its operator and value, so four rows go in and
    // rows 0, 2 and 3 are expected back after the round trip.
    const std::vector<FilterRow> rows{{"Active", "equal to", "1"},
                                      {kNoFilterField, "contains", "ignored"},
                                      {"City", "starts with", "Gr"},
                                      {"Email", "ends with", "@example.org"}};
    model.SetSelectedMailingLists({"Sales", "News"});
    model.SetFilters(rows);
    // An unknown operator name throws. The good rows are set again afterwards, so that the round
    // trip does not depend on what the failed call left in the model.
    EXPECT_THROW(model.SetFilters({{"City", "resembles", "x"}}), CZqkException);
    model.SetFilters(rows);

    // The target travels as text: header value out, recipient parsed from it, second model built
    // on the parsed target. A CR or LF inside the value would break the header line, hence the
    // check that there is none.
    const std::string to = Composer::RecipientMailingLists(model.GetTarget()).GetHeaderValue();
    EXPECT_EQ(to.find_first_of("\r\n"), std::string::npos);
    std::unique_ptr<Composer::Recipient> parsed = Composer::ParseRecipientText(to);
    auto* lists = dynamic_cast<Composer::RecipientMailingLists*>(parsed.get());
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->GetDisplayText(), "Subscribers.");
    BroadcastTargetRecipientModel reopened = Model(lists->GetTarget());
    EXPECT_EQ(reopened.GetSelectedMailingLists(), (Names{"Sales", "News"}));
    EXPECT_EQ(reopened.GetFilters(), (std::vector<FilterRow>{rows[0], rows[2], rows[3]}));

    // A stored target without conditions stays without them.
    DeliveryDaemon::BroadcastTarget stored;
    // One list and no condition: the default "Active" row is given to an empty target, not to one
    // that already names a list, so an old broadcast does not change its audience when reopened.
    stored.AddList(news.GetGuid());
    EXPECT_TRUE(Model(stored).GetFilters().empty());
}

TEST_F(RecipientModelTest, TheActiveRowKeepsUnconfirmedMembersOut)
{
    const DataLayer::CMailingList news = NewList("News");
    AddMember(news, "confirmed@example.org");
    AddMember(news, "pending@example.org", "", false);
    BroadcastTargetRecipientModel model = Model();
    model.SetSelectedMailingLists({"News"});
    // Hands the model's own default row back through SetFilters, so the test covers the row as a
    // real condition of the target and not just as something displayed.
    model.SetFilters(model.GetFilters());
    Names reached;
    model.GetTarget().AddRecipients(
        lists_, [](const DataLayer::CMailingList&) {},
        [&reached](const MemberDaemon::MemberRecord& member) {
            reached.push_back(member.GetEmail());
        });
    EXPECT_EQ(reached, (Names{"confirmed@example.org"}));
}

// A stored target whose archive was edited to carry SQL of its own.
TEST_F(RecipientModelTest, AnArchiveWithAnUnknownOperatorOrColumnIsRefusedBeforeAnySql)
{
    const DataLayer::CMailingList news = NewList("News");
    AddMember(news, "ann@example.org");
    DeliveryDaemon::BroadcastTarget target;
    target.AddList(news.GetGuid());
    target.AddCondition(MemberDaemon::MemberRecordFilterField::FromName("Email"),
                        MemberDaemon::ComparisonOperator::FromName("ends with"), "@example.org");
    const std::string archive = target.ToText();
    // Strings in the archive stand behind their length, as in "5 Email" and "9 ends with". If that
    // format changed, the replacements below would find nothing to replace; these assertions stop
    // the test first and print the archive.
    ASSERT_NE(archive.find("5 Email 5 email"), std::string::npos) << archive;
    ASSERT_NE(archive.find("9 ends with"), std::string::npos) << archive;

    // In the first two texts the length in front still fits, 9 for "ends wixh" and 8 for "x`;
    // DROP", so the strings themselves can be read and it is the unknown operator or field that
    // has to be refused.
    const std::string tampered[] = {
        boost::replace_first_copy(archive, "9 ends with", "9 ends wixh"),
        boost::replace_first_copy(archive, "5 Email 5 email", "8 x`; DROP 8 x`; DROP"),
        boost::replace_first_copy(archive, "5 Email 5 email", "5 Email 24 1; DROP TABLE members;"),
    };
    for (const std::string& text : tampered) {
        SCOPED_TRACE(text);
        std::string encoded = Base64Encode(std::string_view(text));
        // Newlines in the encoded text become tabs, because a header value has to stay on one
        // line.
        std::replace(encoded.begin(), encoded.end(), '\n', '\t');
        EXPECT_THROW(Composer::ParseRecipientText("$RML=" + encoded), CZqkException);
    }
    EXPECT_EQ(news.GetMembers().Count(), 1) << "the members table is intact";
}

// Stands in for the dialog and records what the presenter does to it. New names go to the front of
// the list, so a presenter that adds "News" and then "Sales" leaves them reversed. ShowModal
// doesn't wait; it returns whether Accept was called before, which makes the result of Run depend
// on an earlier ok().
class FakeRecipientView : public IRecipientView {
public:
    void AddMailingList(const std::string& name) override { lists.insert(lists.begin(), name); }
    void CheckMailingList(const std::string& name) override { checked.push_back(name); }
    void SetFilterFields(const std::vector<std::string>& names) override { fields = names; }
    void SetFilterOperators(const std::vector<std::string>& names) override { operators = names; }
    std::vector<std::string> GetCheckedMailingLists() override { return checked; }
    std::vector<FilterRow> GetFilters() override { return rows; }
    void SetFilters(const std::vector<FilterRow>& shown) override { rows = shown; }
    bool ShowModal() override { return accepted; }
    void Accept() override { accepted = true; }
    void ShowNoSelectionError() override { ++refusals; }
    void HideFilters() override {}

    Names lists, checked, fields, operators;
    std::vector<FilterRow> rows;
    bool accepted = false;
    int refusals = 0;
};

TEST_F(RecipientModelTest, PresenterFillsTheDialogAndRefusesOkWithoutAList)
{
    NewList("News");
    NewList("Sales");
    FakeRecipientView view;
    BroadcastTargetRecipientModel model = Model();
    RecipientPresenter presenter(view, model);
    // The test raises the view's events itself, in the order a dialog would: first initialised,
    // then ok. The presenter has to exist before that, since it is what reacts to them.
    view.initialised();
    EXPECT_EQ(view.lists, (Names{"Sales", "News"}));
    EXPECT_EQ(view.rows, model.GetFilters());

    // Nothing is checked yet, so ok must show the refusal once, must not call Accept, and must
    // leave the model's target without lists.
    view.ok();
    EXPECT_EQ(view.refusals, 1);
    EXPECT_FALSE(presenter.Run());
    EXPECT_TRUE(model.GetTarget().GetListGuids().empty());

    view.checked = {"Sales"};
    // The second row names no field and gets lost on the way to the model, so two rows shown
    // become one stored filter.
    view.rows = {{"City", "equal to", "Graz"}, {kNoFilterField, "equal to", ""}};
    view.ok();
    EXPECT_TRUE(presenter.Run());
    EXPECT_EQ(model.GetSelectedMailingLists(), (Names{"Sales"}));
    EXPECT_EQ(model.GetFilters(), (std::vector<FilterRow>{{"City", "equal to", "Graz"}}));
}

} // namespace
