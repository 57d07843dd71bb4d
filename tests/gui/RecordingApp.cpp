// The program as its tests run it when they must see its message boxes: the application object
// with the shell's real start-up and exit, whose message box appends each box to the file named
// by PURSUIVO_TEST_BOX_LOG ("<main instruction>\n<content>\n\n") and takes the default button.
// With PURSUIVO_TEST_ENDING_LOG it writes "ending" into that file as the program begins to end;
// with PURSUIVO_TEST_EXIT_AT_START it chooses Exit as soon as the main window shows, while the
// start still runs.
#include "gui/shell/ThisApp.h"
#include "utility/runtime/MessageBox.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <fstream>

namespace {

int RecordBox(MessageBoxRequest& request)
{
    if (const char* path = std::getenv("PURSUIVO_TEST_BOX_LOG"))
        std::ofstream(path, std::ios::app) << request.mainInstruction << "\n"
                                           << request.content << "\n\n";
    return MessageBoxButtons(request.flags).front().id;
}

} // namespace

int main(int argc, char** argv)
{
    ApplicationSetup setup;
    setup.installQtServices = [] { SetMessageBoxHook(&RecordBox); };
    if (std::getenv("PURSUIVO_TEST_EXIT_AT_START"))
        setup.mainWindowShown = [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == "mainFrame")
                    window->close();
        };
    setup.programEnding = [] {
        if (const char* path = std::getenv("PURSUIVO_TEST_ENDING_LOG"))
            std::ofstream(path, std::ios::app) << "ending\n";
    };
    return RunApplication(argc, argv, std::move(setup));
}
