// Every setting of the program, one constant descriptor each, grouped by INI section. The
// "Layout" column widths and icon positions, the remembered addresses of "AutoComplete" and the
// optional messages of "ShowMessageBox" have one key per item and are read with keys formatted
// at run time instead (see Settings.h).
#pragma once

#include "utility/settings/SettingDescriptor.h"

namespace Settings {

// The numbers a setting takes when any count from a lowest one up is meaningful.
inline constexpr NumberRange CountsFrom(std::int32_t lowest)
{
    // Only the lower end restricts anything. A stored number below it is not raised to the lowest
    // but reads as the descriptor's default: with CountsFrom(1) and a default of 1024, a stored 0
    // gives 1024.
    return {lowest, std::numeric_limits<std::int32_t>::max()};
}

namespace Service {
// The fields are section, key, default text, default number and whether the registry holds the
// setting. Being inline, each descriptor is one object shared by all source files that include it,
// and its texts are literals that last as long as the program.
inline constexpr SettingDescriptor MaxIncomingMsgSizeKb{"Service", "MaxIncomingMsgSizeKb", "",
                                                        10240, false};
// No range limits this to 0 and 1, so a stored 2 reads as 2; a caller that compares with 1 would
// treat it differently from one that tests for nonzero.
inline constexpr SettingDescriptor CapitalizeNames{"Service", "CapitalizeNames", "", 1, false};
// A text setting: the third field is its default and the 0 after it only fills the number's place.
// The default stands for an absent key; IniDocument::Find gives an empty text, not nothing, for a
// key stored without a value.
inline constexpr SettingDescriptor SubstituteName{"Service", "SubstituteName", "Friend", 0, false};
inline constexpr SettingDescriptor PmDateFormat{"Service", "PmDateFormat", "%Y-%m-%d", 0, false};
// The default already contains the date of PmDateFormat, so printing both side by side would show
// the date twice.
inline constexpr SettingDescriptor PmTimeFormat{"Service", "PmTimeFormat", "%Y-%m-%d %H:%M:%S", 0,
                                                false};
inline constexpr SettingDescriptor EnableLogging{"Service", "EnableLogging", "", 1, false};
inline constexpr SettingDescriptor LogErrorsOnly{"Service", "LogErrorsOnly", "", 0, false};
// Needed as a switch of its own because MaxLogSize cannot express "no limit": its range begins at
// 1, so a stored 0 there reads as 1024.
inline constexpr SettingDescriptor LimitLogSize{"Service", "LimitLogSize", "", 1, false};
// Kilobytes; a log limited to nothing would be emptied at every cycle.
inline constexpr SettingDescriptor MaxLogSize{"Service", "MaxLogSize", "", 1024, false,
                                              CountsFrom(1)};
// Zero is allowed here, unlike in MaxLogSize and Period: a stored 0 reads as 0, while -1 reads as
// 5.
inline constexpr SettingDescriptor OutgoingRetryCount{"Service", "OutgoingRetryCount", "", 5,
                                                      false, CountsFrom(0)};
inline constexpr SettingDescriptor MinSendRetry{"Service", "MinSendRetry", "", 3600, false};
inline constexpr SettingDescriptor LastCompleted{"Service", "LastCompleted", "", 0, false};
inline constexpr SettingDescriptor SendOnce{"Service", "SendOnce", "", 0, false};
// Without a range, a stored 0 or negative number is returned as it stands rather than replaced by
// 160.
inline constexpr SettingDescriptor SmsSize{"Service", "SmsSize", "", 160, false};
// Defaults are 32-bit and brace-initialized, so a constant above 2147483647 here would not
// compile.
inline constexpr SettingDescriptor TrackIdTimeout{"Service", "TrackIdTimeout", "", 1209600, false};
inline constexpr SettingDescriptor IgnoreTrackingEmail{"Service", "IgnoreTrackingEmail", "", 0,
                                                       false};
inline constexpr SettingDescriptor Mailer{"Service", "Mailer", "", 0, false};
inline constexpr SettingDescriptor UsePeriod{"Service", "UsePeriod", "", 1, false};
// Minutes between checks for new mail; a period of a day or more checks once a day, at midnight.
inline constexpr SettingDescriptor Period{"Service", "Period", "", 5, false, CountsFrom(1)};
// An empty text and 0 are both defaults here, so the descriptor does not tell whether the setting
// is a text or a number; the kind of read decides which of them an absent key gives.
inline constexpr SettingDescriptor Schedule{"Service", "Schedule", "", 0, false};
inline constexpr SettingDescriptor Status{"Service", "Status", "", 0, false};
inline constexpr SettingDescriptor SaveIncoming{"Service", "SaveIncoming", "", 0, false};
inline constexpr SettingDescriptor SmtpSenderID{"Service", "SmtpSenderID", "SmtpMessageSender3", 0,
                                                false};
} // namespace Service

namespace Execution {
// A level above 2 logs as much as 2.
inline constexpr SettingDescriptor DebugMode{"Execution", "DebugMode", "", 0, false,
                                             CountsFrom(0)};
inline constexpr SettingDescriptor DisableNortonFix{"Execution", "DisableNortonFix", "", 0, false};
inline constexpr SettingDescriptor AutoresponderMembers{"Execution", "AutoresponderMembers", "", 0,
                                                        false};
inline constexpr SettingDescriptor LiveUpdate{"Execution", "LiveUpdate", "", 0, false};
inline constexpr SettingDescriptor MinimizeToTray{"Execution", "MinimizeToTray", "", 1, false};
inline constexpr SettingDescriptor SpecialStartup{"Execution", "SpecialStartup", "", 0, false};
// With a default of 1, a file that lacks the key, such as a new one, reads the same as one in
// which 1 was stored.
inline constexpr SettingDescriptor WasShutDown{"Execution", "WasShutDown", "", 1, false};
inline constexpr SettingDescriptor Configured{"Execution", "Configured", "", 0, false};
inline constexpr SettingDescriptor AutostartService{"Execution", "AutostartService", "", 1, false};
} // namespace Execution

namespace Connection {
// An ordinary key spelled "Default" in the "Connection" section, not a fallback for the other
// descriptors.
inline constexpr SettingDescriptor Default{"Connection", "Default", "", 0, false};
inline constexpr SettingDescriptor HangUp{"Connection", "HangUp", "", 0, false};
inline constexpr SettingDescriptor Dial{"Connection", "Dial", "", 0, false};
// The program that dials, hangs up and tests the connection; empty: no dial-up on this computer.
inline constexpr SettingDescriptor DialUpHelper{"Connection", "DialUpHelper", "", 0, false};
} // namespace Connection

namespace Schema {
// A file without this key reads as 0, just like a stored 0, so 0 cannot be told apart from a
// missing version.
inline constexpr SettingDescriptor Version{"Schema", "Version", "", 0, false};
} // namespace Schema

namespace General {
inline constexpr SettingDescriptor SaveLayout{"General", "SaveLayout", "", 1, false};
inline constexpr SettingDescriptor ShowSplash{"General", "ShowSplash", "", 1, false};
inline constexpr SettingDescriptor ShowWaitDetails{"General", "ShowWaitDetails", "", 1, false};
// The web address named in internal-error texts (see LoadSupportAddressSetting).
inline constexpr SettingDescriptor SupportAddress{"General", "SupportAddress",
                                                  "https://support.pursuivo.invalid", 0, false};
// The page that answers whether a newer build exists (see the update checker); empty: the
// program asks nowhere at start-up.
inline constexpr SettingDescriptor UpdateCheckPage{"General", "UpdateCheckPage", "", 0, false};
} // namespace General

namespace Layout {
// The keys formatted at run time for column widths and icon positions share this section. A new
// fixed key must differ from them by more than letter case, since names are compared without it.
inline constexpr SettingDescriptor AutoArrange{"Layout", "AutoArrange", "", 1, false};
inline constexpr SettingDescriptor View{"Layout", "View", "", 0, false};
inline constexpr SettingDescriptor SortBy{"Layout", "SortBy", "", 0, false};
inline constexpr SettingDescriptor SortAsc{"Layout", "SortAsc", "", 1, false};
inline constexpr SettingDescriptor State{"Layout", "State", "", 5, false};
// The default lies inside the accepted range, so an absent key and a stored -32000 read alike.
inline constexpr SettingDescriptor Left{"Layout", "Left", "", -32000, false};
inline constexpr SettingDescriptor Top{"Layout", "Top", "", -32000, false};
// Width and height have ordinary defaults here, 620 and 400, whereas the window sections below use
// -32000 for them too. Code that serves several windows has to expect both.
inline constexpr SettingDescriptor Width{"Layout", "Width", "", 620, false};
inline constexpr SettingDescriptor Height{"Layout", "Height", "", 400, false};
inline constexpr SettingDescriptor SplitterPos{"Layout", "SplitterPos", "", 200, false};
} // namespace Layout

namespace MessageEditor {
// The file's section name contains a blank that the namespace cannot have. The quoted text is what
// is looked up; changing it would leave values already stored under the old name unread.
inline constexpr SettingDescriptor Left{"Message Editor", "Left", "", -32000, false};
inline constexpr SettingDescriptor Top{"Message Editor", "Top", "", -32000, false};
inline constexpr SettingDescriptor Width{"Message Editor", "Width", "", -32000, false};
inline constexpr SettingDescriptor Height{"Message Editor", "Height", "", -32000, false};
} // namespace MessageEditor

namespace HelpWindow {
// The section is repeated in each descriptor and the compiler does not check it against the
// namespace, so a copied line with the wrong section would silently share another window's key.
inline constexpr SettingDescriptor Left{"Help Window", "Left", "", -32000, false};
inline constexpr SettingDescriptor Top{"Help Window", "Top", "", -32000, false};
inline constexpr SettingDescriptor Width{"Help Window", "Width", "", -32000, false};
inline constexpr SettingDescriptor Height{"Help Window", "Height", "", -32000, false};
} // namespace HelpWindow

namespace LogDetailsWindow {
inline constexpr SettingDescriptor Left{"Log Details Window", "Left", "", -32000, false};
inline constexpr SettingDescriptor Top{"Log Details Window", "Top", "", -32000, false};
inline constexpr SettingDescriptor Width{"Log Details Window", "Width", "", -32000, false};
inline constexpr SettingDescriptor Height{"Log Details Window", "Height", "", -32000, false};
inline constexpr SettingDescriptor LoadAtStartup{"Log Details Window", "LoadAtStartup", "", 0,
                                                 false};
inline constexpr SettingDescriptor ShowAtStartup{"Log Details Window", "ShowAtStartup", "", 0,
                                                 false};
} // namespace LogDetailsWindow

namespace AutoComplete {
// The remembered addresses themselves are in this section too, under keys formatted at run time.
inline constexpr SettingDescriptor MaxAddressCount{"AutoComplete", "MaxAddressCount", "", 50,
                                                   false};
} // namespace AutoComplete

namespace ParseField {
inline constexpr SettingDescriptor Sample{"ParseField", "Sample", "", 0, false};
} // namespace ParseField

namespace FindMember {
inline constexpr SettingDescriptor OnlyEmails{"FindMember", "OnlyEmails", "", 0, false};
inline constexpr SettingDescriptor LastQueries{"FindMember", "LastQueries", "", 0, false};
} // namespace FindMember

namespace MemberStats {
inline constexpr SettingDescriptor SortOrder{"MemberStats", "SortOrder", "", 0, false};
} // namespace MemberStats

namespace OutMsgStats {
inline constexpr SettingDescriptor RecipientEmailFilter{"OutMsgStats", "RecipientEmailFilter", "",
                                                        0, false};
inline constexpr SettingDescriptor IncludeFollowUps{"OutMsgStats", "IncludeFollowUps", "", 0,
                                                    false};
inline constexpr SettingDescriptor IncludeResponses{"OutMsgStats", "IncludeResponses", "", 0,
                                                    false};
// On by default while IncludeFollowUps and IncludeResponses are off. The three are separate keys,
// and nothing in the descriptors keeps them from being set together.
inline constexpr SettingDescriptor IncludeAll{"OutMsgStats", "IncludeAll", "", 1, false};
inline constexpr SettingDescriptor Filter{"OutMsgStats", "Filter", "", 0, false};
inline constexpr SettingDescriptor Regex{"OutMsgStats", "Regex", "", 0, false};
} // namespace OutMsgStats

namespace OptInOutStats {
// OptIns, OptOuts, Add and Remove all default to 1, so a file without this section reads each of
// them as on.
inline constexpr SettingDescriptor OptIns{"OptInOutStats", "OptIns", "", 1, false};
inline constexpr SettingDescriptor OptOuts{"OptInOutStats", "OptOuts", "", 1, false};
inline constexpr SettingDescriptor Add{"OptInOutStats", "Add", "", 1, false};
inline constexpr SettingDescriptor Remove{"OptInOutStats", "Remove", "", 1, false};
// Filter and Regex are also key names in "OutMsgStats"; the section alone keeps the stored values
// apart.
inline constexpr SettingDescriptor Filter{"OptInOutStats", "Filter", "", 0, false};
inline constexpr SettingDescriptor SubscriberEmailFilter{"OptInOutStats", "SubscriberEmailFilter",
                                                         "", 0, false};
inline constexpr SettingDescriptor Regex{"OptInOutStats", "Regex", "", 0, false};
} // namespace OptInOutStats

namespace Alerts {
inline constexpr SettingDescriptor AskForReplacement{"Alerts", "AskForReplacement", "", 1, false};
inline constexpr SettingDescriptor ApplyNortonConflictFix{"Alerts", "ApplyNortonConflictFix", "", 0,
                                                          false};
} // namespace Alerts

} // namespace Settings
