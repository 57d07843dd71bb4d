// The list-entry dialog, in which the user types or pastes many entries at once: dialog 394
// "Email Addresses" and dialog 421 "Banned Content". It belongs to the list and subscriber
// windows above the shell, which reaches it through this service (ApplicationServices::listEntry,
// filled by main); while the service is empty the pages that would open it disable their Add.
#pragma once

#include <string>
#include <vector>

class QWidget;

inline constexpr int kEmailAddressesEntryDialogId = 394;
inline constexpr int kBannedContentEntryDialogId = 421;
// What splits the text into entries: addresses at blanks, line ends, ';' and ','; banned
// content at line ends only, so a phrase with blanks or commas stays one entry.
inline constexpr const char* kAddressEntrySeparators = " \t\r\n;,";
inline constexpr const char* kLineEntrySeparators = "\n";

class IListEntryDialogs {
public:
    // Asked for every non-empty entry on OK; a refusal (false, with the message to show) keeps
    // the dialog open.
    class Verifier {
    public:
        virtual ~Verifier() = default;
        virtual bool Verify(const std::string& entry, std::string& message) = 0;
    };

    virtual ~IListEntryDialogs() = default;
    // Runs the dialog of that id modally over the parent; true on OK, with the entries in the
    // order typed.
    virtual bool RunListEntryDialog(int dialogId, QWidget* parent, const std::string& separators,
                                    Verifier& verifier, std::vector<std::string>& entries) = 0;
};
