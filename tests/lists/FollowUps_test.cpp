// The Follow-ups page and its dialog over a real list: moving, interval texts, deletion on OK
// with the message files, an untouched sequence, and the dialog's checks.
#include "ListPageFixture.h"

#include "../controls/WidgetTesting.h"

#include "controls/MessageTip.h"
#include "controls/ReportCtrl.h"
#include "engine/TemplateRepository.h"
#include "lists/CFollowUpOptionsDialog.h"
#include "lists/CListFollowUpsProp.h"
#include "lists/CListPropertySheet.h"
#include "lists/ListPageServices.h"
#include "utility/runtime/MessageBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace DataLayer;

namespace {

// The message gets a sender and a subject, enough for the dialog's checks to count it as edited,
// so a test using it meets a refusal only for what it changes itself.
CFollowUpInMem MakeFollowUp(const std::string& name, int delay)
{
    CFollowUpInMem followUp;
    followUp.name = name;
    followUp.delay = delay;
    CMessage message;
    message.SetFrom("news@example.org");
    message.SetSubject(name);
    followUp.message.SetMessage(message);
    return followUp;
}

class FollowUpsTest : public ListPageFixture {
protected:
    // The services are global and a test may install a lambda that refers to its own local
    // variables. They are reset before the next test could call one.
    void TearDown() override
    {
        GetListPageServices() = {};
        ListPageFixture::TearDown();
    }

    // A list with stored follow-ups of these delays, named "0", "1", ...
    CMailingList ListWithFollowUps(const std::vector<int>& delays)
    {
        // The follow-ups go through an editor and Commit, so pages and editors made from the
        // returned list find them in the store. Delays are in minutes.
        CMailingList list = NewList("sequence");
        FollowUpsEditor editor(list);
        for (std::size_t index = 0; index < delays.size(); ++index)
            editor.Append(MakeFollowUp(std::to_string(index), delays[index]));
        editor.Commit();
        return list;
    }

    // Reads the grid's model row by row, so the texts are those on display, in their current
    // order, and not the values behind them.
    static std::vector<std::string> ColumnTexts(CListFollowUpsProp& page, int column)
    {
        auto* grid = Child<CReportCtrl>(page, "followUps");
        std::vector<std::string> texts;
        for (int row = 0; row < grid->RowCount(); ++row)
            texts.push_back(grid->model()->index(row, column).data().toString().toStdString());
        return texts;
    }
};

TEST_F(FollowUpsTest, MovingSelectedRowsKeepsTheOthersInOrder)
{
    // Here rows is the selection, step the direction, and placed where the selected rows end up,
    // in ascending order even when the selection is given as {3, 1}. In the first case "2" and "3"
    // both rise by one and "1" drops below them. In the last one row 0 has no room, so the whole
    // move is given up and row 2 stays as well.
    const struct {
        std::vector<int> rows;
        int step;
        std::vector<std::string> order;
        std::vector<int> placed;
    } cases[] = {
        {{2, 3}, -1, {"0", "2", "3", "1", "4"}, {1, 2}},
        {{3, 1}, -1, {"1", "0", "3", "2", "4"}, {0, 2}},
        {{1, 3}, +1, {"0", "2", "1", "4", "3"}, {2, 4}},
        {{0, 2}, -1, {"0", "1", "2", "3", "4"}, {0, 2}}, // the first row cannot move up
    };
    const CMailingList list = ListWithFollowUps({0, 0, 0, 0, 0});
    for (const auto& c : cases) {
        // A fresh editor loads the stored order for each case and is never committed, so the cases
        // do not build on one another.
        FollowUpsEditor editor(list);
        editor.Load();
        EXPECT_EQ(editor.Move(c.rows, c.step), c.placed);
        EXPECT_EQ(editor.Names(), c.order);
    }
}

TEST_F(FollowUpsTest, GridShowsIntervalsAndMoveUpAsksThenReordersTheRows)
{
    const CMailingList list = ListWithFollowUps({0, 90, 120, 1440, 2880, 10080});
    CListFollowUpsProp page(list);
    page.EnsureBuilt();
    // A delay is shown in the largest unit that divides it evenly: 120 is 2 hours and 10080 is 1
    // week, but 90 is no whole number of hours and stays in minutes.
    EXPECT_EQ(ColumnTexts(page, 1), (std::vector<std::string>{"no delay", "90 minutes", "2 hours",
                                                              "1 day", "2 days", "1 week"}));
    EXPECT_FALSE(Child<QPushButton>(page, "sendPreview")->isEnabled() &&
                 Child<QPushButton>(page, "moveUp")->isEnabled());

    // Several rows can be moved together, but editing needs a single one.
    Child<CReportCtrl>(page, "followUps")->SelectRows({2, 3});
    EXPECT_TRUE(Child<QPushButton>(page, "moveUp")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(page, "edit")->isEnabled());
    // The one scripted answer is used up by the first MoveUp, which then changes nothing. The
    // second goes through and reorders the rows.
    MessageBoxScript::answers = {IDCANCEL};
    page.MoveUp();
    EXPECT_FALSE(page.IsModified());
    page.MoveUp();
    EXPECT_EQ(ColumnTexts(page, 0), (std::vector<std::string>{"0", "2", "3", "1", "4", "5"}));
    // The moved rows stay selected, so a further move would act on the same two.
    EXPECT_EQ(Child<CReportCtrl>(page, "followUps")->GetSelectedRowIndexes().size(), 2u);
    EXPECT_TRUE(page.IsModified());
}

TEST_F(FollowUpsTest, DeletingEveryFollowUpRemovesTheRecordsAndMessagesOnOk)
{
    const CMailingList list = ListWithFollowUps({60, 1440});
    // The message addresses are collected now, because the records that hold them are gone after
    // the deletion.
    std::vector<std::string> uris;
    CFollowUps records = list.GetFollowUps();
    for (int index = 0; index < records.GetCount(); ++index)
        uris.push_back(records.GetAt(index).GetTemplateUri());
    // Shows that the message exists beforehand; otherwise its absence at the end would prove
    // nothing.
    ASSERT_TRUE(registry_.GetTemplateRepository().Exists(uris.front()));

    CListFollowUpsProp page(list);
    page.EnsureBuilt();
    Child<CReportCtrl>(page, "followUps")->SelectAll();
    MessageBoxScript::answers = {IDYES};
    page.Delete();
    // With no row left there is nothing for these buttons to act on, so they are all disabled at
    // once, before the commit.
    for (const char* name : {"edit", "delete", "moveUp", "moveDown", "sendPreview"})
        EXPECT_FALSE(Child<QPushButton>(page, name)->isEnabled()) << name;
    page.Commit();

    // A new editor reads the store itself, so the check does not depend on what the page
    // remembers.
    FollowUpsEditor reread(list);
    reread.Load();
    EXPECT_TRUE(reread.FollowUps().empty());
    for (const std::string& uri : uris)
        EXPECT_FALSE(registry_.GetTemplateRepository().Exists(uri)) << uri;
}

TEST_F(FollowUpsTest, AnUntouchedSequenceIsNotWrittenOnOkEvenForANewList)
{
    const CMailingList list = ListWithFollowUps({60});
    const std::filesystem::path file = list.GetCompanionPath(".FLU");
    // The time reveals a rewrite with identical content, and the bytes reveal a change that the
    // time stamp might be too coarse to show.
    const auto before = std::filesystem::last_write_time(file);
    const std::string bytes = testsupport::ReadFileBytes(file);
    // Returns null for the other pages, so the sheet holds the follow-ups page alone and its OK
    // cannot touch the file through another one.
    auto onlyFollowUps = [](ListPage page, const CMailingList& list,
                            bool) -> std::unique_ptr<CListPropertyPage> {
        if (page != ListPage::followUps)
            return nullptr;
        return std::make_unique<CListFollowUpsProp>(list);
    };
    // The flag true marks the list as new. Pages of a new list may count as modified from the
    // start, but this one must not write a sequence nobody touched.
    CListPropertySheet sheet(list, nullptr, 0, true, onlyFollowUps);
    sheet.show();
    QApplication::processEvents();
    Child<QPushButton>(sheet, "ok")->click();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    EXPECT_EQ(testsupport::ReadFileBytes(file), bytes);
}

TEST_F(FollowUpsTest, SendPreviewNeedsAFollowUpAndSendsTheSelectionInRowOrder)
{
    std::vector<std::string> sent;
    // Takes the place of real sending and records the names in the order the page hands them over.
    GetListPageServices().sendFollowUpTest = [&sent](const CMailingList&,
                                                     const std::vector<CFollowUpInMem*>& followUps,
                                                     MembersEditor*, QWidget*) {
        for (const CFollowUpInMem* followUp : followUps)
            sent.push_back(followUp->name);
    };
    CListFollowUpsProp empty(NewList("empty"));
    empty.EnsureBuilt();
    // With no follow-ups the page shows a tip and returns before it reaches the service, so
    // nothing is recorded.
    empty.SendPreview();
    ASSERT_NE(empty.MessageTip(), nullptr);
    EXPECT_EQ(empty.MessageTip()->Message().toStdString(),
              "You need to create at least one follow-up message (use the \"Add\" button).");
    EXPECT_TRUE(sent.empty());

    CListFollowUpsProp page(ListWithFollowUps({0, 60, 120}));
    page.EnsureBuilt();
    // Selected as 2 then 0, but sent as "0", "2": the order comes from the rows, not from the
    // selecting.
    Child<CReportCtrl>(page, "followUps")->SelectRows({2, 0});
    page.SendPreview();
    EXPECT_EQ(sent, (std::vector<std::string>{"0", "2"}));
    EXPECT_FALSE(page.IsModified());
}

TEST_F(FollowUpsTest, DialogSplitsTheDelayAndStoresTheIntervalInMinutes)
{
    // The dialog opens with the largest unit that leaves a whole count: 4320 / 1440 is 3 days and
    // 20160 / 10080 is 2 weeks, while 90 stays in minutes. Zero is shown as 0 minutes.
    const struct {
        int delay;
        const char* count;
        const char* unit;
    } opened[] = {{0, "0", "minutes"},
                  {120, "2", "hours"},
                  {4320, "3", "days"},
                  {20160, "2", "weeks"},
                  {90, "90", "minutes"}};
    for (const auto& c : opened) {
        CFollowUpInMem followUp = MakeFollowUp("x", c.delay);
        CFollowUpOptionsDialog dialog({}, {}, -1, followUp, nullptr);
        EXPECT_EQ(Child<QLineEdit>(dialog, "interval")->text().toStdString(), c.count);
        EXPECT_EQ(Child<QComboBox>(dialog, "unit")->currentText().toStdString(), c.unit);
    }
    // The unit is the index in the combo box, from 0 for minutes to 3 for weeks: 1 * 10080, 2 *
    // 1440 and 5 * 60. A leading plus sign or blank does not spoil the number.
    const struct {
        const char* count;
        int unit;
        int stored;
    } typed[] = {{"1", 3, 10080}, {"+2", 2, 2880}, {" 5", 1, 300}};
    for (const auto& c : typed) {
        // The starting delay of 7 is none of the expected results, so a match must come from what
        // OK stored.
        CFollowUpInMem followUp = MakeFollowUp("x", 7);
        CFollowUpOptionsDialog dialog({}, {}, -1, followUp, nullptr);
        dialog.show();
        Child<QLineEdit>(dialog, "interval")->setText(c.count);
        Child<QComboBox>(dialog, "unit")->setCurrentIndex(c.unit);
        Child<QPushButton>(dialog, "ok")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.count;
        EXPECT_EQ(followUp.delay, c.stored) << c.count;
    }
}

TEST_F(FollowUpsTest, DialogChecksNameIntervalAndMessage)
{
    const std::vector<std::string> names{"Welcome", "Second"};
    CMessage edited;
    edited.SetFrom("a@example.org");
    edited.SetSubject("Hi");
    // Has a sender but a subject of blanks, which counts as no subject, so the message is taken as
    // not edited.
    const CMessage noSubject = [] {
        CMessage message;
        message.SetFrom("a@example.org");
        message.SetSubject("  ");
        return message;
    }();
    // The ownIndex is the position in names of the follow-up being edited, -1 for a new one. It
    // exempts that one name: " SECOND " at 0 still collides with names[1] once trimmed and
    // compared without case. The limit on weeks is that of a 32-bit int: 213044 * 10080 is
    // 2147483520, which fits, and one week more gives 2147493600, which does not.
    const struct {
        std::string name;
        int ownIndex;
        std::string interval;
        int unit;
        const CMessage* message;
        FollowUpRefusal refusal;
    } cases[] = {
        {"  ", -1, "1", 0, &edited, FollowUpRefusal::nameMissing},
        {"second", -1, "1", 0, &edited, FollowUpRefusal::nameNotUnique},
        {" SECOND ", 0, "1", 0, &edited, FollowUpRefusal::nameNotUnique},
        {"WELCOME", 0, "1", 0, &edited, FollowUpRefusal::none}, // its own name in other case
        {"Third", -1, "-2", 0, &edited, FollowUpRefusal::intervalWrong},
        {"Third", -1, "abc", 0, &edited, FollowUpRefusal::intervalWrong},
        // The most weeks whose minutes a delay holds, and one more.
        {"Third", -1, "213044", 3, &edited, FollowUpRefusal::none},
        {"Third", -1, "213045", 3, &edited, FollowUpRefusal::intervalWrong},
        {"Third", -1, "2", 0, &noSubject, FollowUpRefusal::messageNotEdited},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFollowUp(c.name, names, c.ownIndex, c.interval, c.unit, *c.message),
                  c.refusal)
            << c.name;
}

TEST_F(FollowUpsTest, ANewFollowUpIsRefusedUntilItsMessageIsEdited)
{
    // Starts without sender or subject, so the first OK is refused although the name is good.
    CFollowUpInMem followUp;
    CFollowUpOptionsDialog dialog({}, {}, -1, followUp, nullptr);
    dialog.show();
    Child<QLineEdit>(dialog, "name")->setText("  Day one ");
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Even a refused OK puts the trimmed name back into the field.
    EXPECT_EQ(Child<QLineEdit>(dialog, "name")->text(), "Day one");

    // Supplies a message with sender and subject when the dialog's message button asks for an
    // edit. Nothing else changes between the two presses of OK, so the message alone decides the
    // outcome.
    GetListPageServices().editMessage = [](CMessageInMem& message, auto, QWidget*) {
        message.SetMessage(MakeFollowUp("Day one", 0).message.GetMessage());
        return true;
    };
    Child<QPushButton>(dialog, "message")->click();
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(followUp.name, "Day one");
    EXPECT_EQ(followUp.message.GetMessage().GetSubject(), "Day one");
}

// OK with the name of another follow-up of the list, written in another case: the refusal shows
// at the name in every alphabet, and a name that no other follow-up has is taken.
TEST_F(FollowUpsTest, OkRefusesAnotherFollowUpsNameInAnyCase)
{
    // Names with accented, Cyrillic and Greek letters, because a comparison that folds only ASCII
    // would pass "Ecole" and miss the rest. "жуки" merely begins like "жук" and is a different
    // name.
    const std::vector<std::string> others{"Ecole", "жук", "Ärger", "ΑΛΦΑ"};
    const struct {
        const char* name;
        bool refused;
    } cases[] = {
        {"ECOLE", true}, {"ЖУК", true}, {"äRGER", true}, {"αλφα", true}, {"жуки", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The interval and message are already acceptable, so the name is the only thing OK can
        // refuse here.
        CFollowUpInMem followUp = MakeFollowUp("new", 60);
        CFollowUpOptionsDialog dialog({}, others, -1, followUp, nullptr);
        // A fatal failure in a helper ends just the helper, so the macro is needed to stop this
        // test as well.
        ASSERT_NO_FATAL_FAILURE(ShowActive(dialog));
        Child<QLineEdit>(dialog, "name")->setText(QString::fromUtf8(c.name));
        auto* ok = Child<QPushButton>(dialog, "ok");
        ok->setFocus(); // clicked with the mouse
        ok->click();
        const CMessageTip* tip = dialog.MessageTip();
        // No visible tip is read as "taken", so one comparison covers both outcomes and prints an
        // unexpected refusal in full.
        EXPECT_EQ(tip && tip->isVisible() ? tip->Message().toStdString() : "taken",
                  c.refused ? "There's already a follow-up with this name. Please enter a "
                              "different name."
                            : "taken");
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !c.refused);
    }
}

} // namespace
