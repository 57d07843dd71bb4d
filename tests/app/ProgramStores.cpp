/*
 * Fills the engine registry with a small fixed set of lists, accounts and servers, and reads the
 * data folder back as a map from place to text. The member initialisers install the engine before
 * any store is taken from the registry, and the constructor body then adds the records, whose ids
 * the later steps and Read() use. Read() hands the record tables to ReadRecordTable and evens out
 * what differs from run to run. The Options and Newsletter windows work on the one instance that
 * Program() makes.
 */
#include "ProgramStores.h"

#include "app/ListEntryDialogs.h"
#include "app/ListPageMakers.h"
#include "applydaemon/AutoReplySettings.h"
#include "datalayer/CAction.h"
#include "datalayer/CAddress.h"
#include "datalayer/CCustomField.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CParseField.h"
#include "datalayer/CRule.h"
#include "datalayer/CRuleInMem.h"
#include "datalayer/CWord.h"
#include "editors/OutgoingMailAccountEditor.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "gui/options/MaintenanceDialog.h"
#include "gui/options/OptionsDialog.h"
#include "gui/shell/SetupWizard.h"
#include "jobdaemon/JobManagerStore.h"
#include "lists/CListPropertySheet.h"
#include "lists/ListPageServices.h"
#include "mailaccounts/MailSettingsSheet.h"
#include "memberdaemon/MemberRecord.h"
#include "messageeditor/EditMessageDialog.h"
#include "receivedaemon/Configurators.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/PopAccount.h"
#include "utility/crypto/SecretProtection.h"

#include <map>

#include "PersonControls.h"

#include "../messageeditor/TextHtmlEditor.h"

namespace fs = std::filesystem;

namespace {

// The message editor's body is the stand-in of a text: the browser engine does not run here.
bool EditListMessage(DataLayer::CMessageInMem& message,
                     std::shared_ptr<CDataFieldsEnumerator> dataFields, QWidget* owner)
{
    CEditMessageDialog dialog(message, owner, TextEditors());
    // A null enumerator is not passed on, so the dialog then keeps the data fields it was built
    // with.
    if (dataFields)
        dialog.SetDataFields(std::move(dataFields));
    return dialog.Run() == QDialog::Accepted;
}

// Returns the registry it was given, so that the call can stand in the first member initialiser of
// ProgramStores and run before the other members ask the registry for their stores.
EngineRegistry& Installed(EngineRegistry& registry)
{
    InstallEngine(registry);
    RegisterListPageMakers();
    // Assigned after the page makers are registered, so this editor is the one that stays,
    // whatever registration put there.
    GetListPageServices().editMessage = &EditListMessage;
    return registry;
}

std::int64_t NewInbox(EngineRegistry& registry, const std::string& name, const std::string& address)
{
    auto& mapper = GetIncomingMailManager(registry).GetAccountMapper();
    auto account = mapper.CreatePopAccount();
    // The cast is to a reference: an account that lacks this interface throws std::bad_cast here
    // instead of going on half filled in.
    dynamic_cast<ReceiveDaemon::EmailAddressConfigurator&>(*account).SetEmailAddress(address);
    dynamic_cast<ReceiveDaemon::HostConfigurator&>(*account).SetHostName("pop.example.com");
    account->SetLogin(name);
    account->SetDisplayName(name);
    account->Save();
    // The id is taken from the end of the mapper's list, so it must be read directly after Save(),
    // before another account is added.
    return mapper.GetAccountIds().back();
}

// The autoresponder's reply, as its first sheet asks for it.
void SetReply(DataLayer::CMailingList& list)
{
    DataLayer::CRuleInMem rule;
    // The rule is loaded first so that whatever is not set below keeps its stored value. The
    // changes are made on the copy in memory and reach the list with SaveAutoReplyRule.
    ApplyDaemon::LoadAutoReplyRule(list, rule);
    CMessage reply;
    reply.SetFrom("away@example.com");
    reply.SetSubject("Away until Monday");
    reply.SetBody("Back on Monday.", false);
    rule.GetReplyMessage().SetMessage(reply);
    rule.SetEnabled(1);
    rule.SetReply(1);
    ApplyDaemon::SaveAutoReplyRule(rule, list);
}

std::string NewServer(OutgoingMailSettingsEditor& outgoing, const std::string& host)
{
    auto server = outgoing.CreateAccountEditor();
    server->SetHostName(host);
    server->Save();
    return server->GetAccountId();
}

// The record tables by their extension: each column of each record, memos as their text.
const DataLayer::ColumnDescriptor* TableColumns(const fs::path& file)
{
    // The lookup is by the exact extension, dot and case included: ".CST" is found, ".cst" is not.
    // An extension that is not listed gives null, which ReadRecordTable turns into false.
    static const std::map<std::string, const DataLayer::ColumnDescriptor*> byExtension = {
        {".CST", DataLayer::CMailingList::GetColumnDescriptors()},
        {".RUL", DataLayer::CRule::GetColumnDescriptors()},
        {".CFD", DataLayer::CCustomField::GetColumnDescriptors()},
        {".FLU", DataLayer::CFollowUp::GetColumnDescriptors()},
        {".ACL", DataLayer::CAction::GetColumnDescriptors()},
        {".suw", DataLayer::CWord::GetColumnDescriptors()},
        {".bow", DataLayer::CWord::GetColumnDescriptors()},
        {".fra", DataLayer::CAddress::GetColumnDescriptors()},
        {".toa", DataLayer::CAddress::GetColumnDescriptors()},
        {".foa", DataLayer::CAddress::GetColumnDescriptors()},
        {".sma", DataLayer::CAddress::GetColumnDescriptors()},
        {".rpf", DataLayer::CParseField::GetColumnDescriptors()},
    };
    const auto found = byExtension.find(file.extension().string());
    return found == byExtension.end() ? nullptr : found->second;
}

// Returns true for a file it has dealt with, even one it could not open, and false for a file that
// is no record table. Values go in under keys such as "place #0 column 1".
bool ReadRecordTable(const fs::path& file, const std::string& place,
                     roundtrip::StoredValues& values)
{
    if (file.extension() == ".dat1")
        return true; // the memos, read through their table
    const DataLayer::ColumnDescriptor* columns = TableColumns(file);
    if (!columns)
        return false;
    DataLayer::CSTable table;
    if (!table.Open(file, columns, true, false)) {
        // A table that does not open still leaves an entry, so it shows up in a comparison instead
        // of dropping out.
        values[place] = "unreadable";
        return true;
    }
    for (int record = 0; record < table.GetRecordCount(); ++record) {
        table.GoTo(record);
        const std::string key = place + " #" + std::to_string(record);
        // A deleted record gives one entry in place of its columns. It keeps its number, so the
        // keys of the records after it do not shift.
        if (table.IsDeleted()) {
            values[key] = "deleted";
            continue;
        }
        // Columns count from 1 and descriptors from 0, and a descriptor of size 0 ends the array.
        // With text, memo and then size 0, columns 1 and 2 are read and the loop stops at 3.
        for (int column = 1; columns[column - 1].size != 0; ++column) {
            const int type = columns[column - 1].type;
            if (type == DataLayer::columnText || type == DataLayer::columnCounter)
                values[key + " column " + std::to_string(column)] = table.GetField(column);
            else if (type == DataLayer::columnMemo)
                values[key + " column " + std::to_string(column)] = table.GetMemoField(column);
        }
    }
    return true;
}

} // namespace

DataLayer::CMailingList NewList(EngineRegistry& registry, const std::string& name, int kind)
{
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    // Append gives the index of the new list, which GetAt needs to reach it.
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName(name);
    list.SetIntField(DataLayer::ListColumn::kind, kind);
    list.SetIntField(DataLayer::ListColumn::ready, 1);
    return list;
}

// Members are initialised in the order the class declares them: the registry has to come first,
// and jobs before outgoing, which takes its delivery throttle.
ProgramStores::ProgramStores()
    : registry(Installed(EngineRegistry::Instance())), jobs(JobDaemon::GetJobManager(registry)),
      incoming(GetIncomingMailManager(registry).GetAccountMapper()),
      outgoing(GetRegistrySendDaemon(registry), jobs.GetDeliveryThrottle()),
      newsletter(NewList(registry, "Newsletter", DataLayer::kindMailingList)),
      away(NewList(registry, "Away", DataLayer::kindAutoresponder)),
      tea(NewList(registry, "Tea", DataLayer::kindMailingList))
{
    for (DataLayer::CMailingList* list : {&newsletter, &tea}) {
        MemberDaemon::MemberRecord member;
        member.SetEmail("ann@example.com");
        member.SetFirstName("Ann");
        member.SetActive(true);
        list->GetMembers().Insert(member);
    }
    inboxId = NewInbox(registry, "Lists", "list@example.com");
    secondInboxId = NewInbox(registry, "Orders", "orders@example.com");
    serverId = NewServer(outgoing, "smtp.example.com");
    secondServerId = NewServer(outgoing, "smtp2.example.com");
    // Only these two lists are tied to an inbox and a server, so this has to follow the creation
    // of both. The list tea keeps no account.
    for (DataLayer::CMailingList* list : {&newsletter, &away}) {
        list->SetIncomingAccountId(inboxId);
        list->SetOutgoingAccountIds(serverId);
        list->UpgradeCompanionFiles(); // its built-in rules
    }
    SetReply(away);
}

roundtrip::StoredValues ProgramStores::Read() const
{
    // The servers' folders are named by a random number: places name them by their host.
    const std::pair<std::string, std::string> servers[] = {
        {"Mail/Outbox/" + serverId + "/", "smtp/"},
        {"Mail/Outbox/" + secondServerId + "/", "smtp2/"}};
    roundtrip::StoredValues values;
    for (auto& [place, value] :
         roundtrip::ReadDataFolder(registry.GetDataFolder(), &ReadRecordTable)) {
        // With serverId "abc", "Mail/Outbox/abc/x" becomes "smtp/x". The slash at the end of each
        // folder keeps an id from matching a longer one that begins with it.
        std::string named = place;
        for (const auto& [folder, name] : servers)
            if (named.starts_with(folder))
                named = name + named.substr(folder.size());
        // A sealed password is sealed anew, under a new nonce, at each save: its secret counts.
        const auto secret = IsProtectedSecret(value) ? UnprotectSecret(value) : std::nullopt;
        // The prefix keeps a sealed password apart from the same text stored openly. A value that
        // does not unseal is kept as it is stored.
        values[named] = secret ? "sealed " + *secret : value;
    }
    return values;
}

ProgramStores& Program()
{
    // The first call runs the constructor, which therefore must not call Program() itself.
    static ProgramStores* stores = new ProgramStores;
    return *stores;
}

const std::map<std::string, roundtrip::Opener>& SettingsWindows()
{
    // The entries call Program() only when they are opened, so asking for this map does not yet
    // create the stores.
    static const std::map<std::string, roundtrip::Opener> windows = {
        {"Options", &ShowOptions},
        {"Setup", [] { RunSetupWizard(nullptr); }},
        {"Mail Settings", [] { ShowMailSettingsSheet(false, nullptr); }},
        {"Newsletter", [] { EditListInSheet(Program().newsletter, 0, false, nullptr); }},
    };
    return windows;
}

void AddCompleteFollowUp(const std::string& name)
{
    // The steps lead through the newsletter's sheet and the follow-up's dialog to its message,
    // where the callback fills in the sender and the subject.
    roundtrip::WithDialog(
        SettingsWindows().at("Newsletter"),
        {"pages/followUpsPage/add", "name=" + name, "interval=2", "message"},
        [](QWidget& editor) {
            roundtrip::Change(*roundtrip::FindControl(editor, "from"), "news@example.com");
            roundtrip::Change(*roundtrip::FindControl(editor, "subject"), "Welcome");
        },
        true);
}

void ShowOptions()
{
    // The hooks are filled before the sheet is built, since its constructor takes them.
    OptionsHooks hooks;
    hooks.editMailAccounts = [](bool outgoing, QWidget* owner) {
        ShowMailSettingsSheet(outgoing, owner);
    };
    hooks.openMaintenance = [](QWidget* parent) {
        CMaintenanceDialog dialog(parent);
        dialog.exec();
    };
    hooks.listEntry = std::make_shared<ListEntryDialogs>();
    COptionsDialog sheet(nullptr, 0, hooks, Program().registry.GetBlockedAddresses(),
                         Program().registry.GetBannedContent());
    sheet.exec();
}
