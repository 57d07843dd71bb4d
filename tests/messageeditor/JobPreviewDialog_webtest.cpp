/*
 * Drives the job preview dialog through its presenter, with an in-memory model on one side and the
 * browser pane on the other. The tests that call presenter.Run() queue their steps beforehand,
 * because Run() comes back once the dialog has closed and a queued step has to close it. Message
 * boxes go to a recording hook that the fixture installs and removes, so what the user would have
 * been told is checked as a list of texts. The help test needs no presenter and works on a dialog
 * that is never shown.
 */
#include "messageeditor/JobPreviewDialog.h"

#include "browserviews/MessagePreviewControl.h"
#include "controls/DialogHelp.h"
#include "deliverydaemon/JobPreviewPresenter.h"
#include "messageeditor/MessageEditorWindow.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include "ShownPageText.h"

#include "../controls/QtTestApplication.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Three recipients; the message of the one at index `failing` cannot be made.
class ListModel : public DeliveryDaemon::IJobPreviewModel {
public:
    // Ids start at 10, giving 10, 11 and 12, so an id mistaken for a list position is noticed.
    std::vector<std::int64_t> GetRecipientIds() override
    {
        std::vector<std::int64_t> ids;
        for (std::size_t index = 0; index < addresses.size(); ++index)
            ids.push_back(static_cast<std::int64_t>(index) + 10);
        return ids;
    }
    // Takes the 10 off again. An id below 10 turns into a huge index, on which at() throws.
    std::string GetRecipientAddress(std::int64_t id) override { return addresses.at(id - 10); }
    CMessage GetRecipientMessage(std::int64_t id) override
    {
        // With failing at 1 this throws for id 11, bob. The default of -1 would need id 9, which
        // is not handed out, so each message can be made.
        if (id - 10 == failing)
            ThrowZqkException("The template is gone.", 0);
        CMessage message;
        message.SetTo(GetRecipientAddress(id));
        message.SetSubject("Hello " + GetRecipientAddress(id));
        message.SetBody("Body for " + GetRecipientAddress(id), false);
        return message;
    }

    std::vector<std::string> addresses = {"ann@example.org", "bob@example.org", "cy@example.org"};
    std::int64_t failing = -1;
};

// Static, because the hook is a plain function without an object to keep its records in.
struct Boxes {
    static inline std::vector<std::string> shown;
    // Answers OK at once, so that a test does not wait for a click.
    static int Record(MessageBoxRequest& request)
    {
        shown.push_back(request.mainInstruction);
        return IDOK;
    }
};

class JobPreviewDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The list is static and still holds what the preceding test recorded.
        Boxes::shown.clear();
        SetMessageBoxHook(&Boxes::Record);
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    // Reports a missing control by name. It uses EXPECT because a fatal assertion cannot stand in
    // a function that returns a value.
    template <typename Control> Control* Find(CJobPreviewDialog& dialog, const char* name)
    {
        auto* control = dialog.findChild<Control*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    QApplication& application = TestApplication(); // before any widget
    ListModel model;
};

TEST_F(JobPreviewDialogTest, TheButtonsPageThroughTheRecipients)
{
    // Declared outside the block below, since they are checked after the dialog and its pane are
    // destroyed.
    fs::path folder;
    std::vector<std::string> seen;
    int sendRequests = 0;
    {
        CJobPreviewDialog dialog(nullptr);
        DeliveryDaemon::JobPreviewPresenter presenter(dialog, model);
        presenter.sendPreview.connect([&] { ++sendRequests; });
        auto* counter = Find<QLabel>(dialog, CJobPreviewDialog::counterName);
        auto* address = Find<QLabel>(dialog, CJobPreviewDialog::addressName);
        auto* next = Find<QPushButton>(dialog, CJobPreviewDialog::nextName);
        auto* previous = Find<QPushButton>(dialog, CJobPreviewDialog::previousName);
        auto note = [&] {
            seen.push_back(counter->text().toStdString() + " " + address->text().toStdString());
        };
        WhenPreviewReady([&](CJobPreviewDialog&) {
            note();
            const std::string first = ShownPageText(dialog, "Body for ann@example.org");
            EXPECT_NE(first.find("Body for ann@example.org"), std::string::npos);
            QWebEngineSettings* settings = PreviewControl(dialog).page()->settings();
            EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
            // Two clicks with no wait between them: the page of the second recipient may still be
            // loading when the third is asked for, and the third must win.
            next->click();
            next->click();
            note();
            const std::string third = ShownPageText(dialog, "Body for cy@example.org");
            EXPECT_NE(third.find("Body for cy@example.org"), std::string::npos);
            EXPECT_EQ(third.find("ann@example.org"), std::string::npos)
                << "nothing of the first page stays";
            // Next on the last recipient must change nothing, hence "3 of 3" twice in the expected
            // list.
            next->click();
            note();
            previous->click();
            note();
            Find<QPushButton>(dialog, CJobPreviewDialog::sendPreviewName)->click();

            // The preview takes up all the growth of the dialog, 100 across and 50 down; the other
            // controls keep their share.
            QRect before = dialog.GetPreviewControl()->geometry();
            dialog.resize(dialog.width() + 100, dialog.height() + 50);
            EXPECT_EQ(dialog.GetPreviewControl()->geometry().size(),
                      before.size() + QSize(100, 50));
            folder = dialog.GetPane().GetTemporaryFolder();
            EXPECT_TRUE(fs::is_directory(folder));
            // Ends presenter.Run() below.
            Find<QPushButton>(dialog, CJobPreviewDialog::closeName)->click();
        });
        presenter.Run();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1 of 3 ann@example.org", "3 of 3 cy@example.org",
                                              "3 of 3 cy@example.org", "2 of 3 bob@example.org"}));
    EXPECT_EQ(sendRequests, 1);
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(fs::exists(folder)) << "closing the dialog removes the pane's folder";
    EXPECT_TRUE(Boxes::shown.empty());
}

// The Preview has no help page of its own: F1 and Help in it open the message editor's, which
// describes the Preview, not the contents.
TEST_F(JobPreviewDialogTest, HelpInItOpensTheMessageEditorsPage)
{
    int opened = 0;
    // The opener is shared state and refers to a local variable, so it is reset before the test
    // ends.
    SetHelpOpener([&opened](int helpContextId) { opened = helpContextId; });
    CJobPreviewDialog dialog(nullptr);
    // Asks from a button inside the dialog, so the help page has to be found by way of its parent.
    OpenHelpAt(Find<QPushButton>(dialog, CJobPreviewDialog::nextName));
    SetHelpOpener({});
    EXPECT_EQ(opened, DialogHelpContext(kMessageEditorWindowId));
}

TEST_F(JobPreviewDialogTest, NoRecipientsCloseTheDialogAfterSayingSo)
{
    // Emptied before the presenter is built, so it never sees a recipient.
    model.addresses.clear();
    CJobPreviewDialog dialog(nullptr);
    DeliveryDaemon::JobPreviewPresenter presenter(dialog, model);
    // Should the dialog run after all, this ends it so that the test fails instead of hanging.
    QTimer::singleShot(2000, &dialog, [&] {
        // The timer belongs to the dialog, so it is dropped if the dialog is destroyed within the
        // two seconds.
        ADD_FAILURE() << "the dialog ran";
        dialog.reject();
    });

    presenter.Run();

    EXPECT_EQ(Boxes::shown, (std::vector<std::string>{"There are no matching recipients."}));
}

TEST_F(JobPreviewDialogTest, ARecipientThatCannotBeShownIsReportedAndTheDialogStays)
{
    // Index 1 is the second recipient: the dialog opens normally on the first and meets the error
    // on Next.
    model.failing = 1;
    CJobPreviewDialog dialog(nullptr);
    DeliveryDaemon::JobPreviewPresenter presenter(dialog, model);
    bool stillOpen = false;
    WhenPreviewReady([&](CJobPreviewDialog&) {
        Find<QPushButton>(dialog, CJobPreviewDialog::nextName)->click();
        // Read before reject(), as the dialog is hidden by the time Run() returns.
        stillOpen = dialog.isVisible();
        dialog.reject();
    });

    presenter.Run();

    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Boxes::shown, (std::vector<std::string>{"The template is gone."}));
}

} // namespace
