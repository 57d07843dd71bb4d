// The broadcast editor's "Preview..." over the engine's real stores: the job preview pages through
// the target's members; a test from it goes only to a member of the first existing target list
// and becomes one "Test message" job; and nothing of the preview itself stays in jobs.db3 or
// messages.db3.
#include "browserviews/MessagePreviewControl.h"
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "enginethreads/EngineAssembly.h"
#include "memberdaemon/MemberRecord.h"
#include "messageeditor/BroadcastEditorWindows.h"
#include "messageeditor/BroadcastMessageEditorHost.h"
#include "messageeditor/EditorToolbars.h"
#include "messageeditor/JobPreviewDialog.h"
#include "messageeditor/TestSending.h"
#include "utility/runtime/MessageBox.h"

#include "ShownPageText.h"
#include "TextHtmlEditor.h"
#include "support/SqliteScript.h"

#include "../controls/QtTestApplication.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

namespace {

using Composer = CMimeMessageComposer;

// Opens the job preview from a broadcast editor window and checks what it shows, which boxes
// appear and what it leaves in the databases. Preview builds a window on host_, triggers its
// toolbar action, runs the test's code inside the dialog and closes it again. Message boxes are
// recorded by a hook that takes its answers from the front of a queue and gives IDOK once that is
// empty. The engine and its stores are shared by the whole process, so the tests compare job names
// and template addresses with those read before, not with fixed contents.
struct PreviewBoxes {
    static inline std::vector<std::string> shown;
    static inline std::deque<int> answers;
    static int Record(MessageBoxRequest& request)
    {
        shown.push_back(request.mainInstruction + " / " + request.content);
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Column 0 of a query on a data-folder database, read past the stores.
std::vector<std::string> ReadColumn(const std::string& file, const char* sql)
{
    return testsupport::ReadColumn(EngineRegistry::Instance().GetDataFolder() / file, sql);
}

// Ordering by id puts a newly added job last, which lets a test append its name to the earlier
// list and compare the two.
std::vector<std::string> JobNames()
{
    return ReadColumn("jobs.db3", "SELECT name FROM jobs ORDER BY id;");
}
std::vector<std::string> TemplateUris()
{
    return ReadColumn("messages.db3", "SELECT uri FROM templates ORDER BY id;");
}

// The engine is assembled once per process, before its stores are first used; they stay open
// until the exit.
bool InstallEngineOnce(EngineRegistry& registry)
{
    // The lambda runs on the first call alone; later fixtures get the stored true and go on with
    // the engine already in place.
    static const bool installed = [&registry] {
        InstallEngine(registry);
        return true;
    }();
    return installed;
}

class BroadcastPreview : public testing::Test {
protected:
    void SetUp() override
    {
        PreviewBoxes::shown.clear();
        PreviewBoxes::answers.clear();
        SetMessageBoxHook(&PreviewBoxes::Record);
        // The three members cover the cases: Ann is active on the first list, Bob is inactive on
        // it, and Cy is on the second list alone.
        AddMember(tea_, "ann@example.org", true);
        AddMember(tea_, "bob@example.org", false);
        AddMember(coffee_, "cy@example.org", true);
        target_.AddList(tea_.GetGuid());
        target_.AddList(coffee_.GetGuid());
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    // Lists stay in the shared store after a test, so a later test adds a second "Tea". They have
    // to be told apart by GUID, as the target does, not by name.
    DataLayer::CMailingList NewList(const std::string& name)
    {
        DataLayer::CMailingLists& lists = registry_.GetMailingLists();
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        list.SetName(name);
        return list;
    }
    static void AddMember(const DataLayer::CMailingList& list, const std::string& email,
                          bool active)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetActive(active);
        list.GetMembers().Insert(member);
    }

    // Runs "Preview..." of a broadcast editor window, with `inPreview` run in the job preview.
    void Preview(const std::function<void(CJobPreviewDialog&)>& inPreview)
    {
        CMessage message;
        message.SetFrom("club@example.org");
        message.SetSubject("Spring news");
        message.SetBody("Hello $(Email)", false);
        CMessageEditorWindow window(0, &host_,
                                    Composer(message, Composer::RecipientMailingLists(target_)),
                                    nullptr, TextEditors());
        window.show();
        // The preview is started through the toolbar action, as a user would, so a missing or
        // hidden action fails here too.
        QAction* preview = window.GetToolbars().Action(EditorCommand::TestMailing);
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isVisible());
        // The checks inside the dialog are skipped without a word if it never opens. This flag
        // turns that into a failure.
        bool ran = false;
        // Registered before the trigger, since the flag is checked as soon as trigger() returns
        // and the dialog must have come and gone by then. The click on the close button at the end
        // lets that happen.
        WhenPreviewReady([&](CJobPreviewDialog& dialog) {
            ran = true;
            inPreview(dialog);
            dialog.findChild<QPushButton*>(CJobPreviewDialog::closeName)->click();
        });
        preview->trigger();
        EXPECT_TRUE(ran);
    }

    static void ClickSendPreview(CJobPreviewDialog& dialog)
    {
        dialog.findChild<QPushButton*>(CJobPreviewDialog::sendPreviewName)->click();
    }

    // The order of these members matters. The application must exist before any widget, the engine
    // must be installed before NewList uses its stores, and host_ comes last because it takes
    // references from the registry and a callback that uses sendOnlyRuns_.
    QApplication& application_ = TestApplication();
    EngineRegistry& registry_ = EngineRegistry::Instance();
    const bool engineInstalled_ = InstallEngineOnce(registry_);
    DataLayer::CMailingList tea_ = NewList("Tea");
    DataLayer::CMailingList coffee_ = NewList("Coffee");
    DeliveryDaemon::BroadcastTarget target_;
    int sendOnlyRuns_ = 0;
    BroadcastMessageEditorHost host_{{[](CMessageEditorWindow&) {},
                                      [](const DataLayer::CMailingList&, QWidget*) {
                                          // The delivery question and the scheduler are left empty
                                          // because these tests preview and never send the
                                          // broadcast itself.
                                          return std::optional<BroadcastDelivery>();
                                      },
                                      [](const DataLayer::CMailingList&) { return std::string(); },
                                      [](const DeliveryDaemon::ScheduledBroadcast&) {},
                                      [this] {
                                          // The test sending uses the engine's own services, so a
                                          // test job really lands in jobs.db3. Just the step that
                                          // would run the sending is replaced, by a counter.
                                          TestSendingServices services =
                                              MakeEngineTestSendingServices(registry_);
                                          services.runSendOnly = [this] { ++sendOnlyRuns_; };
                                          return services;
                                      }()},
                                     registry_.GetMailingLists(),
                                     registry_.GetTemplateRepository(),
                                     nullptr};
};

TEST_F(BroadcastPreview, ShowsTheTargetsMembersAndLeavesNothingBehind)
{
    // Both lists are read before the preview, as earlier tests may have left jobs or templates of
    // their own.
    const std::vector<std::string> jobsBefore = JobNames();
    const std::vector<std::string> templatesBefore = TemplateUris();
    std::vector<std::string> seen;
    Preview([&](CJobPreviewDialog& dialog) {
        auto* next = dialog.findChild<QPushButton*>(CJobPreviewDialog::nextName);
        // One round for each member over both lists: Ann, Bob, then Cy. Bob is inactive and still
        // gets a page. The click in the third round has no further member to go to, and its effect
        // is not checked.
        for (int i = 0; i < 3; ++i) {
            seen.push_back(
                dialog.findChild<QLabel*>(CJobPreviewDialog::counterName)->text().toStdString() +
                " " +
                dialog.findChild<QLabel*>(CJobPreviewDialog::addressName)->text().toStdString());
            // The message personalised for this member.
            const std::string address =
                dialog.findChild<QLabel*>(CJobPreviewDialog::addressName)->text().toStdString();
            const std::string page = ShownPageText(dialog, "Hello " + address);
            EXPECT_NE(page.find("Hello " + address), std::string::npos) << page;
            next->click();
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1 of 3 ann@example.org", "2 of 3 bob@example.org",
                                              "3 of 3 cy@example.org"}));
    // The preview needs a message to show, but neither a job nor a template may remain once it is
    // closed.
    EXPECT_EQ(JobNames(), jobsBefore);
    EXPECT_EQ(TemplateUris(), templatesBefore);
    EXPECT_TRUE(PreviewBoxes::shown.empty()) << testing::PrintToString(PreviewBoxes::shown);
}

TEST_F(BroadcastPreview, ATestGoesOnlyToAMemberOfTheFirstList)
{
    // Answers in the order the boxes come: IDOK for the refusal of Cy's address, then IDYES to the
    // question about inactive Bob.
    PreviewBoxes::answers = {IDOK, IDYES};
    std::vector<std::string> jobs = JobNames();
    QString keptAfterRefusal;
    Preview([&](CJobPreviewDialog& dialog) {
        // Queued before the click because the click opens a modal dialog and returns only after it
        // closes. The timer fires in that dialog's event loop, where activeModalWidget() finds it.
        QTimer::singleShot(0, [&] {
            auto* asked = dynamic_cast<CTestRecipientDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(asked, nullptr);
            auto* address = asked->findChild<QLineEdit*>(CTestRecipientDialog::addressName);
            auto* send = asked->findChild<QPushButton*>(CTestRecipientDialog::sendName);
            // A member of Coffee, the second list, only: refused, and the dialog keeps the text.
            address->setText("cy@example.org");
            send->click();
            // Filled only while the dialog is still open. If the refusal closed it, the string
            // stays empty and the comparison after the preview fails.
            if (asked->isVisible())
                keptAfterRefusal = address->text();
            // Bob is on Tea but inactive: asked, then sent.
            address->setText("Bob <bob@example.org>");
            send->click();
        });
        ClickSendPreview(dialog);
        // Cancel: nothing.
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        ClickSendPreview(dialog);
    });
    EXPECT_EQ(keptAfterRefusal, "cy@example.org") << "the refusal closed the dialog";
    ASSERT_EQ(PreviewBoxes::shown.size(), 2u) << testing::PrintToString(PreviewBoxes::shown);
    EXPECT_EQ(PreviewBoxes::shown[0],
              "No such address. / The list(s) do not contain this email address.");
    // rfind with position 0 matches at the start or not at all, so this checks how the text begins
    // and leaves its remainder open.
    EXPECT_EQ(PreviewBoxes::shown[1].rfind("Send to inactive subscriber? / This subscriber: "
                                           "bob@example.org is not active",
                                           0),
              0u)
        << PreviewBoxes::shown[1];
    // Three attempts leave one job more: the refused address and the cancelled dialog add none,
    // and the send to Bob adds "Test message" at the end.
    jobs.push_back("Test message");
    EXPECT_EQ(JobNames(), jobs);
    // The sending step was asked for once, for Bob, and not for the refusal or the cancel.
    EXPECT_EQ(sendOnlyRuns_, 1);
}

} // namespace
