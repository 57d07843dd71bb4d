#include "gui/shell/TerminationSignals.h"

#include "utility/log/Log.h"
#include "utility/process/ProgramEnd.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler's only work: one byte into the pipe the GUI thread watches.
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int signalNumber)
{
    // Seen at once by the threads that wait on the network and by start-up between its steps.
    RequestProgramEnd();
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
}

} // namespace

void HandleTerminationSignals(QObject* parent)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        WriteLog(LogLevel::Warning, "Termination signals end the program at once: no socket pair");
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte = 0;
        if (read(signalPipe[0], &byte, 1) != 1)
            return;
        WriteLog(LogLevel::Info, "Signal %d: the program ends", byte);
        // Like the end of a session: no window may ask to stay (quit would close them first).
        // Every event loop of the GUI thread ends, a modal dialog's too; start-up, when it still
        // runs, stops at its next step.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}
