// The desktop's handler as the program reaches it: a stand-in "xdg-open" first in PATH that
// records the address and ends with the exit status of the case. Only a status of 0 counts as
// opened; one that is not, or no xdg-open at all, calls the failure on the GUI thread.
#include "controls/DesktopHandler.h"

#include "support/TestSupport.h"

#include "QtTestApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace {

TEST(DesktopHandler, OnlyAnAddressTheHandlerTookCountsAsOpened)
{
    struct Case {
        const char* name;
        std::optional<int> exitStatus; // none: there is no xdg-open
        bool failed;
    };
    QApplication& application = TestApplication();
    const std::string savedPath = std::getenv("PATH");
    for (const Case& c : {Case{"a program took it", 0, false}, Case{"no program for it", 3, true},
                          Case{"no xdg-open", std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path bin = testsupport::MakeScratchFolder("bin");
        const std::filesystem::path record = bin / "opened.txt";
        if (c.exitStatus) {
            testsupport::WriteFileBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" +
                                                              record.string() + "'\nexit " +
                                                              std::to_string(*c.exitStatus) + "\n");
            chmod((bin / "xdg-open").c_str(), 0755);
        }
        setenv("PATH", bin.c_str(), 1);
        bool failed = false;
        QThread* failedOn = nullptr;
        OpenWithDesktopHandler(QUrl::fromLocalFile("/tmp/Zoba.cfg"), [&] {
            failed = true;
            failedOn = QThread::currentThread();
        });
        // The handler's process is gone once its end was handled.
        QDeadlineTimer deadline(30000);
        while (application.findChild<QProcess*>("desktopHandlerProcess") &&
               !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        setenv("PATH", savedPath.c_str(), 1);
        EXPECT_EQ(failed, c.failed);
        if (failed) {
            EXPECT_EQ(failedOn, application.thread());
        }
        if (c.exitStatus) {
            EXPECT_EQ(testsupport::ReadFileBytes(record), "file:///tmp/Zoba.cfg");
        }
    }
}

} // namespace
