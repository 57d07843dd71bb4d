/*
 * Offers up to three reports on one mailing list, each with a View and an Export button. Both
 * buttons follow the same path: MakeReport picks the report class, AskOptions lets a dialog from
 * dialogs_ adjust it, and the report is then shown or saved under a wait window. The writing
 * itself goes to a worker thread through options.runWriting, while the calling thread keeps
 * pumping messages. Exceptions from any of these steps end up in a message box, and a cancelled
 * dialog ends the action quietly.
 */
#include "lists/CListStatsProp.h"

#include "controls/DialogHelp.h"
#include "controls/FileDialogFolders.h"
#include "controls/Separator.h"
#include "importexport/ActionsReport.h"
#include "importexport/MemberReport.h"
#include "utility/process/WaitProgress.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/MessageBox.h"
#include "utility/text/AsciiCase.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <filesystem>

// The page's template id, which names its help topic.
constexpr int kListReportsPageId = 297;

namespace {

// The result becomes part of the buttons' object names, such as "viewSentMessages" and
// "exportRequests", so changing a string here renames those widgets.
const char* ReportSectionName(CListStatsProp::Section section)
{
    switch (section) {
    case CListStatsProp::Section::sentMessages:
        return "SentMessages";
    case CListStatsProp::Section::requests:
        return "Requests";
    case CListStatsProp::Section::subscribers:
        break;
    }
    return "Subscribers";
}

// The report's file is written on a worker while the wait window stays responsive; a quit asked
// for meanwhile stops the report, which then leaves no file.
void RunReportWriting(const std::function<void()>& writing, std::atomic<bool>& cancelled)
{
    WaitableThread worker(writing);
    worker.Wait(
        [&] {
            // The flag is atomic because this thread sets it while the worker runs. It is set and
            // not cleared here, so one quit request holds until the writing ends.
            if (PumpWaitMessages())
                cancelled = true;
        },
        std::chrono::milliseconds(30));
}

ReportDaemon::ReportOptions OptionsWritingOnWorker()
{
    ReportDaemon::ReportOptions options;
    // The closure keeps its own copy of the pointer, not of the flag, so it still reaches the same
    // flag as options.cancelled after the options have been returned by value.
    options.runWriting = [cancelled = options.cancelled](const std::function<void()>& writing) {
        RunReportWriting(writing, *cancelled);
    };
    return options;
}

} // namespace

std::string AskReportExportFile(QWidget* owner)
{
    QFileDialog dialog(owner, "Export", QString(),
                       "Comma-Separated Values (*.csv);;Html Files (*.html *.htm)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("csv");
    return RunFileDialog(dialog, FileDialogKind::report).toStdString();
}

CListStatsProp::CListStatsProp(DataLayer::CMailingList list, bool changed,
                               ListReportDialogs dialogs, QWidget* parent)
    : CListPropertyPage("Reports", parent), list_(std::move(list)), changed_(changed),
      dialogs_(std::move(dialogs))
{
    setObjectName("listReportsPage");
    SetDialogHelp(this, kListReportsPageId);
}

void CListStatsProp::BuildPage()
{
    // Constructing the layout with the page as parent installs it, and AddSection and the stretch
    // below fetch it through layout(). It must therefore come first and stay a QVBoxLayout, or
    // their static_cast would be wrong.
    new QVBoxLayout(this);
    AddSection(Section::sentMessages, "Outgoing messages report",
               "The messages the program sent to the subscribers and in reply to requests.",
               "&View…", "&Export…");
    if (!list_.IsAutoresponder()) {
        AddSection(Section::requests, "Subscribe and unsubscribe requests report",
                   "The requests the list received and the subscribers added or removed by "
                   "hand.",
                   "V&iew…", "E&xport…");
        AddSection(Section::subscribers, "Subscriber report",
                   "Every subscriber with the last follow-up sent and the next one due.",
                   "Vie&w…", "Ex&port…");
    }
    static_cast<QVBoxLayout*>(layout())->addStretch();
}

void CListStatsProp::AddSection(Section section, const char* heading, const char* explanation,
                                const char* viewText, const char* exportText)
{
    const QString name = ReportSectionName(section);
    auto* text = new QLabel(explanation, this);
    text->setWordWrap(true);
    auto* view = new QPushButton(viewText, this);
    view->setObjectName("view" + name);
    auto* exportButton = new QPushButton(exportText, this);
    exportButton->setObjectName("export" + name);
    // The section is captured by value, since the parameter is gone by the time the button is
    // clicked.
    connect(view, &QPushButton::clicked, this, [this, section] { ViewReport(section); });
    connect(exportButton, &QPushButton::clicked, this, [this, section] { ExportReport(section); });

    auto* row = new QHBoxLayout;
    row->addWidget(text, 1);
    row->addWidget(view);
    row->addWidget(exportButton);
    auto* page = static_cast<QVBoxLayout*>(layout());
    page->addWidget(new CStaticSeparator(heading, this));
    page->addLayout(row);
}

bool CListStatsProp::IsHtmlReportPath(const std::string& path)
{
    // Only the last extension counts: "report.HTML" is HTML, while "report.html.csv" and a name
    // without an extension are text.
    const std::string extension =
        ToLowerAscii(std::filesystem::path(path).extension().string());
    return extension == ".html" || extension == ".htm";
}

std::unique_ptr<ReportDaemon::CReportBase> CListStatsProp::MakeReport(Section section,
                                                                     bool html) const
{
    if (section == Section::subscribers) {
        if (html)
            return std::make_unique<ReportDaemon::CMemberHtmlReport>(list_);
        return std::make_unique<ReportDaemon::CMemberTextReport>(list_);
    }
    // Sent messages and requests share the same classes over the list's action log; what sets them
    // apart is the filters that AskOptions has the dialogs apply.
    if (html)
        return std::make_unique<ReportDaemon::CActionsHtmlReport>(list_.GetActions());
    return std::make_unique<ReportDaemon::CActionsTextReport>(list_.GetActions());
}

bool CListStatsProp::AskOptions(Section section, ReportDaemon::CReportBase& report,
                                ReportDaemon::ReportOptions& options)
{
    QWidget* owner = window();
    // The two action reports take their choices as filters on the report itself, whereas the
    // subscriber report takes a sort key in the options. The report must have been made for the
    // same section: on one without filters the reference cast throws std::bad_cast, which the
    // callers catch.
    switch (section) {
    case Section::sentMessages:
        return dialogs_.sentMessagesOptions &&
               dialogs_.sentMessagesOptions(dynamic_cast<DataLayer::IActionReportFilters&>(report),
                                            !list_.IsAutoresponder(), owner);
    case Section::requests:
        return dialogs_.requestsOptions &&
               dialogs_.requestsOptions(dynamic_cast<DataLayer::IActionReportFilters&>(report),
                                        owner);
    case Section::subscribers:
        break;
    }
    // An empty function yields false before it is called, so a page given no dialog treats the
    // request as cancelled.
    return dialogs_.subscriberOrder && dialogs_.subscriberOrder(options.sortKey, owner);
}

void CListStatsProp::ViewReport(Section section)
{
    try {
        std::unique_ptr<ReportDaemon::CReportBase> report = MakeReport(section, true);
        ReportDaemon::ReportOptions options = OptionsWritingOnWorker();
        if (!AskOptions(section, *report, options))
            return;
        // Created only after the options are answered, so that the wait window does not compete
        // with that dialog. If Show throws, unwinding destroys it before the catch block opens the
        // error message.
        CWaitProgress preparing;
        preparing.Begin("Preparing the report", window(), 0, WaitBarEveryStep);
        report->Show(options, window());
    } catch (const std::exception& error) {
        ShowReportError(error);
    }
}

void CListStatsProp::ExportReport(Section section)
{
    try {
        // The file is asked for before the options because its extension decides which report
        // class is made. A missing chooser gives an empty path, the same as Cancel.
        const std::string path =
            dialogs_.chooseExportFile ? dialogs_.chooseExportFile(window()) : std::string();
        if (path.empty())
            return;
        std::unique_ptr<ReportDaemon::CReportBase> report =
            MakeReport(section, IsHtmlReportPath(path));
        ReportDaemon::ReportOptions options = OptionsWritingOnWorker();
        if (!AskOptions(section, *report, options))
            return;
        CWaitProgress creating;
        creating.Begin("Creating the report", window(), 0, WaitBarEveryStep);
        report->SaveToFile(path, options);
    } catch (const std::exception& error) {
        ShowReportError(error);
    }
}

void CListStatsProp::ShowReportError(const std::exception& error)
{
    ShowMessage(window(), error.what(), MB_ICONERROR);
}
