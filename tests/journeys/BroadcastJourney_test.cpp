// A broadcast through the real window: a list with three active members and one inactive one
// sends through an SMTP server on loopback. The message is written in the message editor as HTML
// with a picture and the reader's first name, previewed for its readers, tested to one member,
// and scheduled to leave shortly: every active member gets one copy addressed by name, the
// inactive member none, and the outgoing report counts the job's copies as sent.
#include "journeys/ProgramDriver.h"

#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

namespace journeys {
namespace {

constexpr const char* kListName = "Garden News";
constexpr const char* kSubject = "Spring in the garden";

struct Member {
    const char* email;
    const char* fullName;
    const char* firstName;
    bool active;
};
constexpr Member kMembers[] = {
    {"ann@example.org", "Ann Archer", "Ann", true},
    {"ben@example.org", "Ben Brook", "Ben", true},
    {"cleo@example.org", "Cleo Crane", "Cleo", true},
    {"dora@example.org", "Dora Dunn", "Dora", false},
};
constexpr int kActiveMembers = 3;
const Member& kTested = kMembers[0];

// How long a broadcast scheduled at the next whole minute but one may take to reach the server.
constexpr Milliseconds kScheduledDeliveryBound{240000};

std::filesystem::path Picture()
{
    const char* fixtures = std::getenv("PURSUIVO_FIXTURES");
    return std::filesystem::path(fixtures ? fixtures : "tests/fixtures") / "messageeditor" /
           "masthead.png";
}

QString Text(RunningProgram& program, const QString& target)
{
    return program.Request({{"op", "state"}, {"target", target}})["state"]
        .toObject()["text"]
        .toString();
}

void AddMember(RunningProgram& program, const Member& member, int countAfter)
{
    program.Click("subscribersPage/add");
    program.WaitForWidget("editMemberDialog/email");
    Type(program, "editMemberDialog/email", member.email);
    Type(program, "editMemberDialog/fullName", member.fullName);
    const bool active = program.Request({{"op", "state"}, {"target", "editMemberDialog/active"}})
                            ["state"].toObject()["checked"].toBool();
    if (active != member.active)
        program.Click("editMemberDialog/active");
    program.Click("editMemberDialog/ok");
    EXPECT_TRUE(program.WaitUntil("subscribersPage/subscriberCount",
                                  [countAfter](const QJsonObject& count) {
                                      return count["text"].toString() == QString::number(countAfter);
                                  }))
        << member.email << " was not added";
}

// The list's sheet: the SMTP server to send through and the members.
void SetUpList(RunningProgram& program, const testsupport::SmtpTestServer& smtp)
{
    ShowTab(program, "listPropertySheet/pages", "Mail Settings");
    program.WaitForWidget("listPropertySheet/incomingAccounts");
    AddOutgoingServer(program, smtp.Port());
    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    program.WaitForWidget("subscribersPage/add");
    int count = 0;
    for (const Member& member : kMembers)
        AddMember(program, member, ++count);
}

// The editor's header boxes, the list as the recipient, and an HTML body with the reader's first
// name and a picture, typed and inserted as a person does.
void WriteBroadcast(RunningProgram& program)
{
    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    EXPECT_TRUE(program.LoadedBrowserViews()) << "the editor opened without its browser views";
    EXPECT_FALSE(program.StartedBrowserEngine()) << "a plain-text body started the browser engine";
    Type(program, "messageEditorWindow/from", "Garden News <garden@example.test>");
    Type(program, "messageEditorWindow/subject", kSubject);
    program.Click("messageEditorWindow/toButton");
    program.WaitForWidget("recipientsDialog/mailingLists");
    CheckItem(program, "recipientsDialog/mailingLists", kListName);
    program.Click("recipientsDialog/ok");
    // The box names no list, only that the message goes to subscribers.
    EXPECT_TRUE(program.WaitUntil("messageEditorWindow/to", [](const QJsonObject& to) {
        return to["text"].toString() == "Subscribers.";
    })) << "no list is the recipient";

    const auto nativeWindow = [&program] {
        return program.Request({{"op", "state"}, {"target", "messageEditorWindow"}})["state"]
            .toObject()["nativeWindow"]
            .toString();
    };
    const QString before = nativeWindow();
    EXPECT_FALSE(before.isEmpty()) << "the shown editor has a native window";
    Type(program, "messageEditorWindow/ID_FORMAT", "HTML");
    program.WaitForWidget("messageEditorWindow/htmlEditor");
    EXPECT_EQ(nativeWindow(), before) << "the HTML body made Qt recreate the editor's window";
    ClickAt(program, "messageEditorWindow/htmlEditor", 20, 12);
    TypeKeys(program, "messageEditorWindow/htmlEditor", "Dear ");
    ClickItem(program, "messageEditorWindow/dataFieldPanel", "First-Name");
    TypeKeys(program, "messageEditorWindow/htmlEditor", ", the roses are out.\n");
    program.Click("messageEditorWindow/ID_INSERT_PICTURE");
    ChooseFile(program, Picture(), "Open");
    program.WaitForWidget("messageEditorWindow/subject");
}

// The body's words after the member's name, as that member's copy reads.
std::string Personalised(const Member& member)
{
    return std::string(member.firstName) + ", the roses are out.";
}

// The page the preview shows, as the file it loaded.
std::string PreviewedPage(RunningProgram& program)
{
    std::string page;
    program.WaitUntil("jobPreviewDialog/preview", [&page](const QJsonObject& preview) {
        const QString file = QUrl(preview["url"].toString()).toLocalFile();
        if (!file.isEmpty() && std::filesystem::exists(file.toStdString()))
            page = testsupport::ReadFileBytes(file.toStdString());
        return page.find("roses") != std::string::npos;
    });
    return page;
}

std::map<std::string, int> CopiesByRecipient(const testsupport::SmtpTestServer& smtp)
{
    std::map<std::string, int> copies;
    for (const testsupport::ReceivedSmtpMessage& message : smtp.Messages())
        for (const std::string& recipient : message.recipients)
            ++copies[recipient];
    return copies;
}

// "Preview...": the first reader's message with the name filled in; "Send Preview..." from it
// to one member reaches the server at once.
void PreviewAndTest(RunningProgram& program, const testsupport::SmtpTestServer& smtp)
{
    program.Click("messageEditorWindow/ID_TEST_MAILING");
    program.WaitForWidget("jobPreviewDialog/sendPreview");
    EXPECT_TRUE(program.WaitUntil("jobPreviewDialog/counter", [](const QJsonObject& counter) {
        return counter["text"].toString().endsWith(QString(" of %1").arg(kActiveMembers));
    })) << "the preview does not count the active members";
    const QString shown = Text(program, "jobPreviewDialog/address");
    const Member* reader = nullptr;
    for (const Member& member : kMembers)
        if (shown.contains(member.email))
            reader = &member;
    ASSERT_NE(reader, nullptr) << "the preview shows " << shown.toStdString();
    EXPECT_TRUE(reader->active) << reader->email;
    const std::string page = PreviewedPage(program);
    EXPECT_NE(page.find(Personalised(*reader)), std::string::npos) << page;
    EXPECT_NE(page.find("<img"), std::string::npos) << "the picture is not in the preview";

    program.Click("jobPreviewDialog/sendPreview");
    program.WaitForWidget("testRecipientDialog/address");
    Type(program, "testRecipientDialog/address", kTested.email);
    program.Click("testRecipientDialog/send");
    EXPECT_TRUE(program.WaitUntil("jobPreviewDialog", [&smtp](const QJsonObject&) {
        return smtp.CountMessages() >= 1;
    })) << "the test did not reach the SMTP server";
    EXPECT_EQ(CopiesByRecipient(smtp), (std::map<std::string, int>{{kTested.email, 1}}));
    // Pictures of both windows once their pages have long been drawn.
    program.WaitForWidget("jobPreviewDialog/close");
    program.CheckWindow("jobPreviewDialog", "broadcast-preview.png");
    program.Click("jobPreviewDialog/close");
    program.WaitForWidget("messageEditorWindow/subject");
    program.CheckWindow("messageEditorWindow", "message-editor.png");
}

// The next whole minute at least half a minute away, in the local time the dialog takes.
std::pair<QString, QString> ScheduleTime()
{
    const std::time_t at = std::time(nullptr) + 90;
    std::tm local{};
    localtime_r(&at, &local);
    char date[16];
    char time[8];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    return {date, time};
}

void ScheduleBroadcast(RunningProgram& program)
{
    program.Click("messageEditorWindow/ID_COMMIT_SEND");
    program.WaitForWidget("deliveryOptionsDialog/sendLater");
    if (!program.Request({{"op", "state"}, {"target", "deliveryOptionsDialog/sendLater"}})["state"]
             .toObject()["checked"]
             .toBool())
        program.Click("deliveryOptionsDialog/sendLater");
    program.WaitForWidget("deliveryOptionsDialog/time");
    const auto [date, time] = ScheduleTime();
    Type(program, "deliveryOptionsDialog/date", date);
    Type(program, "deliveryOptionsDialog/time", time);
    EXPECT_NE(Text(program, "deliveryOptionsDialog/primary"), "(none)");
    // The servers can be set up from here too, when the one chosen will not do.
    EXPECT_TRUE(program.Request({{"op", "state"}, {"target", "deliveryOptionsDialog/outgoingServers"}})
                    ["state"].toObject()["enabled"].toBool());
    program.CheckWindow("deliveryOptionsDialog", "delivery-options.png");
    program.Click("deliveryOptionsDialog/send");
    // The note that the job is made and waits for its time.
    program.WaitForWidget("OK");
    program.CheckWindow("OK", "broadcast-scheduled.png");
    program.Click("OK");
}

bool ReportShowsJobSent(const QJsonObject& report)
{
    const QString size = QString::number(kActiveMembers);
    for (const QJsonValue& row : report["cells"].toArray()) {
        const QJsonArray cells = row.toArray();
        if (cells.size() > 4 && cells[1].toString() == kSubject && cells[3].toString() == size &&
            cells[4].toString() == size)
            return true;
    }
    return false;
}

TEST(BroadcastJourney, ScheduledBroadcastReachesEveryActiveMemberOnce)
{
    if (const std::string missing = testsupport::SmtpTestServer::MissingReason(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::unique_ptr<testsupport::SmtpTestServer> smtp =
        testsupport::SmtpTestServer::StartTrusted();
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    EXPECT_FALSE(program.LoadedGraphicsDriver()) << "only a browser view needs OpenGL";
    MakeMailingList(program, kListName, [&] { SetUpList(program, *smtp); });
    ASSERT_EQ(FirstColumn(program, "listIconView"), QStringList{kListName});

    SCOPED_TRACE("the broadcast is written, previewed and tested");
    WriteBroadcast(program);
    EXPECT_TRUE(program.LoadedGraphicsDriver()) << "the editor's browser body prepared OpenGL";
    ASSERT_NO_FATAL_FAILURE(PreviewAndTest(program, *smtp));

    SCOPED_TRACE("scheduled, it reaches every active member once");
    ScheduleBroadcast(program);
    EXPECT_TRUE(program.WaitUntil(
        "mainFrame",
        [&smtp](const QJsonObject&) { return smtp->CountMessages() >= 1 + kActiveMembers; },
        kScheduledDeliveryBound))
        << "the scheduled broadcast did not reach the SMTP server";
    std::map<std::string, int> expected;
    for (const Member& member : kMembers)
        if (member.active)
            expected[member.email] = member.email == kTested.email ? 2 : 1;
    EXPECT_EQ(CopiesByRecipient(*smtp), expected) << "one test and one copy a member";
    for (const testsupport::ReceivedSmtpMessage& message : smtp->Messages()) {
        for (const Member& member : kMembers) {
            if (message.recipients == std::vector<std::string>{member.email}) {
                EXPECT_NE(message.content.find(Personalised(member)), std::string::npos)
                    << message.content;
                EXPECT_NE(message.content.find("image/png"), std::string::npos)
                    << "the picture is not in " << member.email << "'s copy";
            }
        }
    }

    SCOPED_TRACE("the outgoing report");
    WaitForMainWindowAlone(program);
    ShowTab(program, "statusTabs", "Outgoing Mail");
    EXPECT_TRUE(program.WaitUntil("outgoingMailReport", &ReportShowsJobSent))
        << "the report does not count the job's copies as sent";
    program.CheckWindow("mainFrame", "outgoing-report.png");

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
