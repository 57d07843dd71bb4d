// The windows of the components above the shell (message editor, list and subscriber sheets,
// mail account sheets, backup and restore, configuration upgrade), as the shell reaches them: one
// small interface each, filled by the program's main. A service left empty disables the command
// that would open its window, so the shell builds and runs before every window exists.
#pragma once

#include "engine/IConfigurationUpgrade.h"
#include "gui/services/ListEntryService.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMessage;
class QString;
class QWidget;
namespace DataLayer {
class CMailingList;
class CMessageInMem;
}
namespace MemberDaemon {
class MemberRecord;
}

// Message editor windows: top-level windows that the application owns once they are open.
class IMessageEditorWindows {
public:
    virtual ~IMessageEditorWindows() = default;
    // A new editor window for the main frame's broadcast host, not shown yet. `owner` owns the
    // host's progress and message boxes (the first window's owner builds the host).
    virtual QWidget* CreateBroadcastEditorWindow(QWidget* owner) = 0;
    // The modal edit-message dialog over a stored message; true when the user confirmed, and the
    // caller then saves the message.
    virtual bool EditMessage(DataLayer::CMessageInMem& message, QWidget* owner) = 0;
};

// A page of the status view that another component provides (the click-tracking report).
class IStatusPage {
public:
    virtual ~IStatusPage() = default;
    // The page's widget, owned by the status view's tabs once added.
    virtual QWidget* Widget() = 0;
    // The quick search; false when the text is the page's current one.
    virtual bool SetFilterText(const QString& text) = 0;
    // Reloads the page after the data folder was restored.
    virtual void Reload() = 0;
};

// The modal sheets of one mailing list or autoresponder.
class IListSheets {
public:
    virtual ~IListSheets() = default;
    // The sheet of the list at `listIndex` opened on page `firstPage`; true when the user
    // confirmed the changes.
    virtual bool EditList(int listIndex, int firstPage, bool isNew, QWidget* owner) = 0;
};

// The "Mail Settings" sheet with the incoming and outgoing accounts.
class IMailAccountSheets {
public:
    virtual ~IMailAccountSheets() = default;
    virtual void EditMailAccounts(bool startOnOutgoingPage, QWidget* owner) = 0;
};

// Backup of the data folder into an archive and restore from one.
class IBackupRestore {
public:
    virtual ~IBackupRestore() = default;
    virtual bool Backup(const std::filesystem::path& archive, QWidget* owner) = 0;
    virtual bool Restore(const std::filesystem::path& archive, QWidget* owner) = 0;
};

// What the shell knows while no upgrade component is linked: no older data folder is ever
// found, and the stored data is current.
class NoConfigurationUpgrade : public IConfigurationUpgrade {
public:
    std::filesystem::path FindOlderConfiguration() override { return {}; }
    bool IsOlderConfigurationFolder(const std::filesystem::path&) override { return false; }
    bool AskImportOlderConfiguration(const std::filesystem::path&, QWidget*) override
    {
        return false;
    }
    void ImportOlderConfiguration(const std::filesystem::path&) override {}
    bool TakeImportedConfiguration(QWidget*) override { return true; }
    bool IsUpToDate() override { return true; }
    bool UpgradeSchemaWithGui(QWidget*) override { return true; }
};

struct ApplicationServices {
    std::shared_ptr<IMessageEditorWindows> messageEditors;
    std::shared_ptr<IListSheets> listSheets;
    std::shared_ptr<IMailAccountSheets> mailAccounts;
    std::shared_ptr<IBackupRestore> backupRestore;
    std::shared_ptr<IListEntryDialogs> listEntry;
    // Never empty for start-up: an empty one is taken as NoConfigurationUpgrade.
    std::shared_ptr<IConfigurationUpgrade> upgrade;
    // The shell's own dialogs built apart from the main frame: the options sheet and the backup
    // and restore dialog, modal over the owner. Empty: their commands are disabled.
    std::function<void(QWidget* owner)> showOptions;
    std::function<void(QWidget* owner)> showBackupRestore;
    // The status view's "Click-Tracking" page; empty: the tab stays disabled.
    std::function<std::unique_ptr<IStatusPage>()> createClickTrackingPage;
    // "Send Preview" of a list's follow-ups: asks for one address over the owner, sends each
    // message in order as a test to the list's member with that address, found through the
    // lookup (the list sheet's members, unsaved ones included; null when none), and starts a
    // send-only run. Empty: no test sending is linked.
    using FollowUpTestMemberLookup =
        std::function<std::shared_ptr<MemberDaemon::MemberRecord>(const std::string& email)>;
    std::function<void(QWidget* owner, const DataLayer::CMailingList& list,
                       const std::vector<CMessage>& messages,
                       const FollowUpTestMemberLookup& lookup)>
        sendFollowUpTests;
};
