/*
 * Holds the main window's commands as one constant table and hands it out as a read-only view.
 * Each entry ties a numeric id to the object name, texts, keys and toolbar flag of its command, so
 * whoever builds actions from it needs no further lists. The table has static storage, so the span
 * and the strings it leads to stay valid for the whole run.
 */
#include "gui/mainframe/MainFrameCommands.h"

namespace {

// Alt+F, Alt+V, Alt+T and Alt+H open the menus; a command with the same key would make both
// ambiguous and neither would work.
using namespace MainFrameCommand;

// The fields follow the order of MainFrameCommandSpec. Entries that end after the toolbar flag get
// a null iconName, so a reader of the table must allow for that; the entries with the flag set all
// name an icon. Each id occurs once. "Alt+N;Ctrl+N" gives New two keys, while an empty string
// gives a command none. Keep new keys distinct from those already listed.
constexpr MainFrameCommandSpec kCommands[] = {
    {New, "actionNew", "&New", "Create new autoresponder", "Alt+N;Ctrl+N", true, "document-new"},
    {Delete, "actionDelete", "&Delete", "Delete the selection", "Alt+D", true, "edit-delete"},
    {Edit, "actionEdit", "&Edit", "Edit the selection", "Alt+E", true, "document-properties"},
    {SendReceive, "actionSendReceive", "Send/&Receive", "Download new mail and process it", "Alt+R;F5",
     true, "mail-send-receive"},
    {Start, "actionStart", "&Start", "Start background processing", "Alt+S", true, "media-playback-start"},
    {Stop, "actionStop", "Sto&p", "Stop background processing", "Alt+P", true, "media-playback-stop"},
    {Options, "actionOptions", "&Options", "Change program settings", "Alt+O", true, "preferences-system"},
    {Backup, "actionBackup", "Bac&kup", "Backup this entire configuration", "Alt+K", true, "document-save"},
    {HelpContents, "actionHelpContents", "Help &Contents...", "Open Help", "", false, "help-contents"},
    {About, "actionAbout", "&About...", "About this program", "Alt+A", false},
    {Help, "actionHelp", "&Help", "Get help", "F1", false},
    {Exit, "actionExit", "E&xit", "Exit", "Ctrl+Q", false},
    {Compose, "actionCompose", "Comp&ose...", "Compose and publish a new message", "Alt+U", false, "mail-message-new"},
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
