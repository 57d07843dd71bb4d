// The main window's commands: ids, captions, tooltips and keys, from which its menu bar, its
// "Standard" toolbar and its accelerators are built.
#pragma once

#include <span>

namespace MainFrameCommand {
inline constexpr int New = 1020;
inline constexpr int Delete = 1021;
inline constexpr int Edit = 1022;
inline constexpr int Start = 1025;
inline constexpr int Stop = 1026;
inline constexpr int SendReceive = 1027;
inline constexpr int Options = 1028;
inline constexpr int Backup = 1029;
inline constexpr int HelpContents = 1030;
inline constexpr int About = 1032;
inline constexpr int Exit = 57665;
inline constexpr int Help = 57670;
inline constexpr int Compose = 32806;
inline constexpr int Open = 32835;
inline constexpr int EventLog = 32884;
inline constexpr int LargeIcons = 32781;
inline constexpr int SmallIcons = 32782;
inline constexpr int List = 32783;
inline constexpr int Details = 32784;
inline constexpr int CycleView = 32779;
inline constexpr int AutoArrange = 32785;
inline constexpr int SortByName = 32804;
inline constexpr int SortByDescription = 32805;
} // namespace MainFrameCommand

struct MainFrameCommandSpec {
    int id;
    const char* objectName;
    const char* caption;
    const char* statusTip;
    const char* shortcuts; // separated by ';', empty for none
    bool onToolbar;
    const char* iconName = nullptr; // a freedesktop icon name, for the toolbar's commands
};

std::span<const MainFrameCommandSpec> MainFrameCommands();
