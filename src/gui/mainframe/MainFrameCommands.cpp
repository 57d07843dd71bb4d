#include "gui/mainframe/MainFrameCommands.h"

namespace {

// Alt+F, Alt+V, Alt+T and Alt+H open the menus; a command with the same key would make both
// ambiguous and neither would work.
using namespace MainFrameCommand;

constexpr MainFrameCommandSpec kCommands[] = {
    {New, "actionNew", "&New", "Create new autoresponder", "Alt+N;Ctrl+N", true},
    {Delete, "actionDelete", "&Delete", "Delete the selection", "Alt+D", true},
    {Edit, "actionEdit", "&Edit", "Edit the selection", "Alt+E", true},
    {SendReceive, "actionSendReceive", "Send/&Receive", "Download new mail and process it", "Alt+R;F5",
     true},
    {Start, "actionStart", "&Start", "Start background processing", "Alt+S", true},
    {Stop, "actionStop", "Sto&p", "Stop background processing", "Alt+P", true},
    {Options, "actionOptions", "&Options", "Change program settings", "Alt+O", true},
    {Backup, "actionBackup", "Bac&kup", "Backup this entire configuration", "Alt+K", true},
    {HelpContents, "actionHelpContents", "Help &Contents...", "Open Help", "", false},
    {About, "actionAbout", "&About...", "About this program", "Alt+A", false},
    {Help, "actionHelp", "&Help", "Get help", "F1", false},
    {Exit, "actionExit", "E&xit", "Exit", "Ctrl+Q", false},
    {Compose, "actionCompose", "Comp&ose...", "Compose and publish a new message", "Alt+U", false},
    {Open, "actionOpen", "&Open", "Open", "", false},
    {EventLog, "actionEventLog", "Event &Log", "Open the event log in a separate window.", "",
     false},
    {LargeIcons, "actionLargeIcons", "Lar&ge Icons", "Large icons", "", false},
    {SmallIcons, "actionSmallIcons", "&Small Icons", "Small icons", "", false},
    {List, "actionList", "&List", "List", "", false},
    {Details, "actionDetails", "&Details", "Details", "", false},
    {CycleView, "actionCycleView", "Change display type", "Change display type", "Ctrl+Shift+V",
     false},
    {AutoArrange, "actionAutoArrange", "&Auto Arrange", "Auto arrange", "", false},
    {SortByName, "actionSortByName", "By &Name", "Sort by name", "", false},
    {SortByDescription, "actionSortByDescription", "By &Description", "Sort by description", "",
     false},
};

} // namespace

std::span<const MainFrameCommandSpec> MainFrameCommands()
{
    return kCommands;
}
