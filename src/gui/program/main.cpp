// The desktop program: the application shell with the services of the components that exist.
#include "controls/QtMessageBox.h"
#include "gui/ThisApp.h"

int main(int argc, char** argv)
{
    ApplicationSetup setup;
    setup.installQtServices = &InstallQtMessageBox;
    return RunApplication(argc, argv, std::move(setup));
}
