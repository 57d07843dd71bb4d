// The blocked-address and banned-content pages of the options sheet, offscreen, over real
// blocked.db3 and banned.db3 in a temporary folder and a scripted list-entry dialog.
#include "gui/BannedContentPage.h"
#include "gui/BlockedAddressPage.h"
#include "memberdaemon/BannedContentStore.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "memberdaemon/DataChangeSignals.h"
#include "utility/runtime/MessageBox.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"
#include "support/TestSupport.h"

#include "controls/ReportCtrl.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

using Texts = std::vector<std::string>;

// Plays the list-entry dialog: splits the text the test "typed" at the separators the page gave,
// offers each entry to the page's verifier and hands the accepted ones back.
class ScriptedEntryDialog : public IListEntryDialogs {
public:
    std::string typed;
    std::vector<int> dialogIds;

    // Returns true, as a confirmed dialog does, even if no entry was accepted. The refusal text is
    // dropped, so a refused entry shows only as a row that is absent from the list.
    bool RunListEntryDialog(int dialogId, QWidget*, const std::string& separators,
                            Verifier& verifier, std::vector<std::string>& entries) override
    {
        dialogIds.push_back(dialogId);
        std::string entry;
        // Two separators in a row, as the "; " in "a@x; b@x", close an empty entry between them;
        // it is skipped without troubling the verifier.
        auto flush = [&] {
            std::string message;
            if (!entry.empty() && verifier.Verify(entry, message))
                entries.push_back(entry);
            entry.clear();
        };
        for (char c : typed) {
            if (separators.find(c) != std::string::npos)
                flush();
            else
                entry += c;
        }
        // The last entry has no separator behind it, so without this call it would be lost.
        flush();
        return true;
    }
};

// The hook is a plain function with no object to write to, hence the static list. It outlives a
// test, which is why SetUp clears it.
struct Boxes {
    static inline Texts shown;
    static int Answer(MessageBoxRequest& request)
    {
        shown.push_back(request.mainInstruction + " / " + request.content);
        return IDOK;
    }
};

class OptionPagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        Boxes::shown.clear();
        SetMessageBoxHook(&Boxes::Answer);
        banned_.Open(folder_ / "banned.db3");
    }
    // The hook is global to the process; left in place, it would go on answering boxes after this
    // test.
    void TearDown() override { SetMessageBoxHook(nullptr); }

    // Reads the list through its model, in display order. The list is not checked for null, so a
    // page needs EnsureBuilt before it comes here.
    static Texts Rows(CPropertyPageExt& page)
    {
        Texts rows;
        auto* list = page.findChild<CListCtrlEx*>("list");
        for (int row = 0; row < list->model()->rowCount(); ++row)
            rows.push_back(list->model()->index(row, 0).data().toString().toStdString());
        return rows;
    }
    // Replaces the old selection. Rows are zero-based positions in the list as it is now, so they
    // shift after a deletion.
    static void Select(CPropertyPageExt& page, std::vector<int> rows)
    {
        auto* list = page.findChild<CListCtrlEx*>("list");
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select);
    }
    // Types the text into the Email Address dialog once it shows and confirms it.
    static void WhenAddressDialogShows(const QString& text)
    {
        // The dialog runs modally inside the click that opens it, so the test cannot act until it
        // has closed. The zero timer fires in the dialog's own event loop; it must therefore be
        // set before the click. The text is captured by value because this function has returned
        // by then.
        QTimer::singleShot(0, [text] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            Child<QLineEdit>(*dialog, "address")->setText(text);
            Child<QPushButton>(*dialog, "ok")->click();
        });
    }
    Texts StoredBanned()
    {
        Texts texts;
        for (const auto& record : banned_.LoadAll())
            texts.push_back(record.content);
        return texts;
    }

    QApplication& application = TestApplication();
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("pages");
    DataChangeSignals signals_;
    // Members are initialised in the order they are declared, so folder_ and signals_ must stay
    // above this one, which uses both.
    DataLayer::BlockedAddressMapper blocked_{folder_ / "blocked.db3", &signals_};
    BannedContentStore banned_;
    // Shared with the pages, so a test can change the typed text after a page was made.
    std::shared_ptr<ScriptedEntryDialog> entry_ = std::make_shared<ScriptedEntryDialog>();
};

TEST_F(OptionPagesTest, BlockedAddressesAreStagedUntilOk)
{
    blocked_.AddMany({"known@x"});
    {
        CBlockedProp page(blocked_, entry_);
        page.EnsureBuilt();
        // Five entries: KNOWN@x matches the stored known@x in other case and the second a@x is a
        // repeat, which leaves three new rows in typing order.
        entry_->typed = "a@x; b@x,c@x\nKNOWN@x a@x";
        Child<QPushButton>(page, "add")->click();
        EXPECT_EQ(entry_->dialogIds, std::vector<int>{394});
        EXPECT_EQ(Rows(page), (Texts{"known@x", "a@x", "b@x", "c@x"}));
        EXPECT_EQ(blocked_.GetAll(), Texts{"known@x"}) << "nothing stored before OK";
    } // Cancel: the page goes without OnApply
    EXPECT_EQ(blocked_.GetAll(), Texts{"known@x"});

    CBlockedProp page(blocked_, entry_);
    page.EnsureBuilt();
    entry_->typed = "a@x b@x c@x d@x";
    Child<QPushButton>(page, "add")->click();
    // Rows 1 and 3 are a@x and c@x. Once row 1 is gone c@x stands at 2, so a deletion that ignored
    // the shift would take d@x instead.
    Select(page, {1, 3});
    EXPECT_FALSE(Child<QPushButton>(page, "edit")->isEnabled()) << "two rows selected";
    Child<QPushButton>(page, "delete")->click();
    EXPECT_EQ(Rows(page), (Texts{"known@x", "b@x", "d@x"}));

    Select(page, {1});
    // D@X is d@x of row 2 in other case, so b@x cannot take it.
    WhenAddressDialogShows("D@X");
    Child<QPushButton>(page, "edit")->click();
    EXPECT_EQ(Boxes::shown, Texts{"No such address. / The email address is already on the list."});
    EXPECT_EQ(Rows(page), (Texts{"known@x", "b@x", "d@x"}));
    // No new selection is made: the refused edit must leave b@x selected.
    WhenAddressDialogShows("B@X");
    Child<QPushButton>(page, "edit")->click();
    EXPECT_EQ(Rows(page), (Texts{"known@x", "B@X", "d@x"})) << "itself in other case is taken";

    EXPECT_TRUE(page.OnApply());
    Texts stored = blocked_.GetAll();
    // The check does not depend on the order of GetAll. Capitals sort before small letters, so B@X
    // comes first.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (Texts{"B@X", "d@x", "known@x"}));
}

// Above the threshold the batch runs with progress; it is still one batch of the presenter.
TEST_F(OptionPagesTest, ALargeBlockedBatchAddsAndDeletesEveryAddress)
{
    CBlockedProp page(blocked_, entry_);
    page.EnsureBuilt();
    for (int index = 0; index < 600; ++index)
        entry_->typed += "m" + std::to_string(index) + "@x\n";
    Child<QPushButton>(page, "add")->click();
    EXPECT_EQ(page.Editor().GetCount(), 600);
    // Rows 1, 3 to 599 are 300 of the 600. The even ones stay, so row 299 ends up holding number 2
    // * 299 = 598.
    std::vector<int> odd;
    for (int row = 1; row < 600; row += 2)
        odd.push_back(row);
    Select(page, odd);
    Child<QPushButton>(page, "delete")->click();
    ASSERT_EQ(page.Editor().GetCount(), 300);
    EXPECT_EQ(page.Editor().GetAt(299), "m598@x");
}

TEST_F(OptionPagesTest, BannedContentKeepsItsEntriesAndTheirOrder)
{
    // Not in alphabetical order on purpose: a page or store that sorted its entries would fail
    // here.
    banned_.SaveAll({"zeta", "alpha"});
    {
        CBannedContentProp page(banned_, entry_);
        page.EnsureBuilt();
        // Only the line break parts entries here; the comma belongs to the text. The repeated line
        // is kept, unlike a repeated address.
        entry_->typed = "buy now, cheap\nmiddle\nbuy now, cheap";
        Child<QPushButton>(page, "add")->click();
        EXPECT_EQ(entry_->dialogIds, std::vector<int>{421});
        EXPECT_EQ(Rows(page),
                  (Texts{"zeta", "alpha", "buy now, cheap", "middle", "buy now, cheap"}));
        // Takes one stored entry, alpha, and one that was only staged, middle.
        Select(page, {1, 3});
        Child<QPushButton>(page, "delete")->click();
        EXPECT_EQ(Rows(page), (Texts{"zeta", "buy now, cheap", "buy now, cheap"}));
        EXPECT_EQ(StoredBanned(), (Texts{"zeta", "alpha"})) << "nothing stored before OK";
        EXPECT_TRUE(page.OnApply());
    }
    EXPECT_EQ(StoredBanned(), (Texts{"zeta", "buy now, cheap", "buy now, cheap"}));
    // A second page reads the store afresh, so the order and the repeat must have been written and
    // not just held by the first page.
    CBannedContentProp reopened(banned_, entry_);
    reopened.EnsureBuilt();
    EXPECT_EQ(Rows(reopened), (Texts{"zeta", "buy now, cheap", "buy now, cheap"}));
}

TEST_F(OptionPagesTest, WithoutTheEntryDialogAddIsDisabled)
{
    CBlockedProp blocked(blocked_, nullptr);
    CBannedContentProp banned(banned_, nullptr);
    for (CPropertyPageExt* page : std::initializer_list<CPropertyPageExt*>{&blocked, &banned}) {
        page->EnsureBuilt();
        EXPECT_FALSE(Child<QPushButton>(*page, "add")->isEnabled());
    }
}

} // namespace
