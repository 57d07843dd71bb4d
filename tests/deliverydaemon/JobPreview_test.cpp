#include "deliverydaemon/Composer.h"
#include "deliverydaemon/JobPreviewModel.h"
#include "deliverydaemon/JobPreviewPane.h"
#include "deliverydaemon/JobPreviewPresenter.h"

#include "FakeJobStore.h"

#include "utility/runtime/ZqkException.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using DeliveryDaemon::IJobPreviewModel;
using DeliveryDaemon::IJobPreviewView;
using DeliveryDaemon::JobPreviewPresenter;
using MessageViewer::MessagePreviewEditor;

// Records what the presenter shows, as lines.
class RecordingView : public IJobPreviewView {
public:
    void Show() override
    {
        calls.push_back("show");
        initialised();
    }
    void SetRecipientCount(std::size_t count) override
    {
        calls.push_back("count " + std::to_string(count));
    }
    void SetCurrentRecipient(std::size_t position, const std::string& address) override
    {
        calls.push_back(std::to_string(position) + " " + address);
    }
    void ShowMessage(const CMessage& message) override
    {
        calls.push_back("message to " + message.GetTo());
    }
    void ShowError(const std::string& text) override
    {
        calls.push_back("error " + text);
        if (throwOnError)
            throw std::runtime_error("no box either");
    }

    std::vector<std::string> calls;
    bool throwOnError = false;
};

// A model over a job of the fake store with three recipients.
class JobPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        job_ = store_.CreateRegularJob("template://1");
        for (const char* address : {"ann@example.org", "bob@example.org", "cy@example.org"})
            job_->AddRecipient(address, "", "", false);
    }

    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls = std::move(view_.calls);
        view_.calls.clear();
        return calls;
    }

    deliverytest::FakeJobStore store_;
    std::unique_ptr<DeliveryDaemon::IJob> job_;
    RecordingView view_;
};

TEST_F(JobPreview, PagesThroughTheRecipientsWithinTheirBounds)
{
    DeliveryDaemon::JobPreviewModelImpl model(*job_);
    JobPreviewPresenter presenter(view_, model);

    presenter.Run();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"show", "count 3", "1 ann@example.org",
                                                     "message to ann@example.org"}));
    view_.previous();
    EXPECT_TRUE(TakeCalls().empty()) << "nothing before the first";

    view_.next();
    view_.next();
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"2 bob@example.org", "message to bob@example.org",
                                        "3 cy@example.org", "message to cy@example.org"}));
    view_.next();
    EXPECT_TRUE(TakeCalls().empty()) << "nothing after the last";
    view_.previous();
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"2 bob@example.org", "message to bob@example.org"}));

    int sendRequests = 0;
    presenter.sendPreview.connect([&] { ++sendRequests; });
    view_.sendPreview();
    EXPECT_EQ(sendRequests, 1);
}

TEST_F(JobPreview, TheViewOutlivesThePresentersConnections)
{
    DeliveryDaemon::JobPreviewModelImpl model(*job_);
    {
        JobPreviewPresenter presenter(view_, model);
    }
    view_.initialised();
    view_.next();
    EXPECT_TRUE(view_.calls.empty());
}

// A model whose recipients cannot be read, with what it raises.
template <typename Raise> class FailingModel : public IJobPreviewModel {
public:
    explicit FailingModel(Raise raise) : raise_(raise) {}
    std::vector<std::int64_t> GetRecipientIds() override
    {
        raise_();
        return {1};
    }
    std::string GetRecipientAddress(std::int64_t) override { return "x@example.org"; }
    CMessage GetRecipientMessage(std::int64_t) override { return {}; }

private:
    Raise raise_;
};

TEST_F(JobPreview, RecipientsThatCannotBeReadAreAnErrorAndAnEmptyPreview)
{
    auto userError = [] { ThrowZqkException("The job is gone.", 0); };
    FailingModel<decltype(userError)> model(userError);
    JobPreviewPresenter presenter(view_, model);
    presenter.Run();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"error The job is gone.", "show", "count 0"}));

    auto standardError = [] { throw std::runtime_error("disk on fire"); };
    FailingModel<decltype(standardError)> standardModel(standardError);
    view_.throwOnError = true;
    JobPreviewPresenter second(view_, standardModel);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"error disk on fire"}));

    auto oddError = [] { throw 42; };
    FailingModel<decltype(oddError)> oddModel(oddError);
    JobPreviewPresenter third(view_, oddModel);
    std::vector<std::string> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("JobPreviewPresenter.cpp"), std::string::npos) << calls[0];
}

TEST_F(JobPreview, AnIdTheJobDoesNotHoldIsRefused)
{
    DeliveryDaemon::JobPreviewModelImpl model(*job_);
    EXPECT_EQ(model.GetRecipientAddress(2), "cy@example.org");
    EXPECT_THROW(model.GetRecipientAddress(7), CZqkException);
    EXPECT_THROW(model.GetRecipientMessage(-1), CZqkException);
}

// A view that remembers the page it was sent to.
class PageView : public MessagePreviewEditor::View {
public:
    void Navigate(const fs::path& page) override { pages.push_back(page); }
    std::vector<fs::path> pages;
};

TEST(JobPreviewPane, AddressesAreMailtoLinksWithTheirNamesEscaped)
{
    EXPECT_EQ(MessagePreviewEditor::FormatAddressHtml("ann@example.org"),
              "<a href=\"mailto:ann@example.org\">ann@example.org</a>");
    EXPECT_EQ(MessagePreviewEditor::FormatAddressHtml("\"Ann <&> Lee\" <ann@example.org>, b@c.d"),
              "Ann &lt;&amp;&gt; Lee &lt;<a href=\"mailto:ann@example.org\">ann@example.org</a>"
              "&gt;");
}

TEST(JobPreviewPane, APlainMessageShowsItsLinesUnderTheHeaderTable)
{
    CMessage message;
    message.SetFrom("Club <club@example.org>");
    message.SetTo("ann@example.org");
    message.SetSubject("<b>100%s</b>");
    message.SetBody("Hello Ann,\nsee you.", false);
    PageView view;
    fs::path folder;
    {
        MessagePreviewEditor pane;
        pane.SetView(&view);
        pane.SetMessage(message);
        ASSERT_EQ(view.pages.size(), 1u);
        folder = pane.GetTemporaryFolder();
        EXPECT_EQ(view.pages[0].parent_path(), folder);
        const std::string page = testsupport::ReadFileBytes(view.pages[0]);
        EXPECT_EQ(page.rfind("<html><body style=\"margin:0px\"><table cellpadding=0 cellspacing=0 "
                             "border=0 width=\"100%\">",
                             0),
                  0u);
        EXPECT_NE(page.find(">&lt;b&gt;100%s&lt;/b&gt;</font>"), std::string::npos)
            << "the subject is text, and no format";
        EXPECT_NE(page.find("Club &lt;<a href=\"mailto:club@example.org\">"), std::string::npos);
        EXPECT_NE(page.find("Hello Ann,<br>"), std::string::npos);

        pane.SetNothingSelected(true);
        pane.Refresh();
        ASSERT_EQ(view.pages.size(), 2u);
        EXPECT_NE(view.pages[1], view.pages[0]) << "every refresh is a page of its own";
        EXPECT_EQ(testsupport::ReadFileBytes(view.pages[1]),
                  "<font style=\"font-family:Tahoma;font-size:13px\">Nothing selected.</font>");
    }
    EXPECT_FALSE(fs::exists(folder)) << "the pane removes its folder";
}

TEST(JobPreviewPane, AnHtmlMessageShowsItsPicturesFromTheFolder)
{
    const fs::path pictures = testsupport::MakeScratchFolder("preview-pictures");
    testsupport::WriteFileBytes(pictures / "logo.png", "\x89PNG-logo");
    CMimeMessageComposer composer{CMessage()};
    composer.SetHtmlBody("<p>Hi</p><img src=\"logo.png\">", pictures);
    CMessage message = composer.GetMessage();
    message.SetTo("ann@example.org");

    MessagePreviewEditor pane;
    pane.SetMessage(message);
    const std::string page = pane.GetPreviewHtml(pane.GetTemporaryFolder());

    const fs::path written = pane.GetTemporaryFolder() / "logo.png";
    EXPECT_EQ(testsupport::ReadFileBytes(written), "\x89PNG-logo");
    EXPECT_NE(page.find(CMimeMessageComposer::PathToFileUrl(written)), std::string::npos);
    EXPECT_EQ(page.find("cid:"), std::string::npos);
}

} // namespace
