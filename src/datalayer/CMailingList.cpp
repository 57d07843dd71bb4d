#include "datalayer/CMailingList.h"

#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/ListIdRepair.h"
#include "datalayer/ListSchedule.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/Guid.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <charconv>
#include <mutex>
#include <utility>

namespace DataLayer {

namespace {

// The texts a person types keep their characters in UTF-8 from this version on.
constexpr int typed = utf8TextTableVersion;

const ColumnDescriptor listColumns[] = {
    {columnText, CMailingList::maxNameLength, 512, "", typed},          // 1 name
    {columnText, CMailingList::maxDescriptionLength, 512, "", typed},   // 2 description
    {columnText, 128, 512, ""},     // 3 carried, read by nothing
    {columnText, 128, 512, ""},     // 4 carried, read by nothing
    {columnCounter, 4, 512, ""},    // 5 list id
    {columnText, 128, 512, ""},     // 6 POP3 host (older versions)
    {columnText, 64, 512, ""},      // 7 POP3 user name
    {columnText, 64, 512, ""},      // 8 POP3 password
    {columnText, 1, 512, ""},       // 9 SMTP authentication
    {columnText, 128, 512, ""},     // 10 SMTP host
    {columnText, 64, 512, ""},      // 11 SMTP user name
    {columnText, 64, 512, ""},      // 12 SMTP password
    {columnText, 39, 512, ""},      // 13 GUID
    {columnText, 4096, 512, ""},    // 14 usage text
    {columnText, 1, 512, ""},       // 15 enabled
    {columnText, 1, 512, ""},       // 16 POP before SMTP
    {columnText, 1, 512, ""},       // 17 account naming
    {columnText, 1, 1792, "1"},     // 18 ready
    {columnText, 1, 1024, ""},      // 19 kind
    {columnText, 64, 1536, "From"}, // 20 carried, read by nothing
    {columnText, 64, 1536, "From"}, // 21 carried, read by nothing
    {columnText, 8, 1536, "0"},     // 22 loop detection mask
    {columnText, 1, 1536, "0"},     // 23 redirect looping messages
    {columnText, CMailingList::maxLoopAddressLength, 1536, "0", typed}, // 24 their address
    {columnText, 1, 1536, "0"},     // 25 schedule in use
    {columnText, 1, 1536, "0"},     // 26 time window in use
    {columnText, 40, 1536, "0:00"}, // 27 window start
    {columnText, 40, 1536, "0:00"}, // 28 window end
    {columnText, 4, 1536, "127"},   // 29 weekdays
    {columnText, 1, 4096, "0"},     // 30 carried, read by nothing
    {columnText, 6, 4096, "10"},    // 31 maximum connections (older versions)
    {columnText, 1, 4096, "0"},     // 32 direct delivery
    {columnText, 128, 4096, "0"},   // 33 DNS server
    {columnText, 1, 5888, "0"},     // 34 bounce handling
    {columnText, 10, 5888, "0"},    // 35 bounce classes
    {columnText, 1, 5889, "0"},     // 36 second server (older versions, to 41)
    {columnText, 128, 5889, ""},    // 37
    {columnText, 1, 5889, "0"},     // 38
    {columnText, 64, 5889, ""},     // 39
    {columnText, 64, 5889, ""},     // 40
    {columnText, 1, 5889, "0"},     // 41
    {columnText, 8, 5890, "999"},   // 42 messages per connection (older versions)
    {columnText, 8, 8448, "25"},    // 43 SMTP port (older versions)
    {columnText, 8, 8448, "110"},   // 44 POP3 port (older versions)
    {columnText, 30, 8449, "From"}, // 45 sender header
    {columnText, 20, 8961, "-1"},   // 46 incoming account id
    {columnText, 256, 8962, ""},    // 47 outgoing account ids
    {0, 0, 0, ""},
};

struct ColumnValue {
    int column;
    const char* value;
};

// What Reset writes, in its order; the name (first) and the GUID (between columns 35 and 19)
// are written apart.
const ColumnValue newListBeforeGuid[] = {
    {2, ""},    {14, ""},      {3, "0"},      {4, "0"},  {6, ""},   {7, ""},
    {8, ""},    {10, ""},      {11, ""},      {12, ""},  {9, "0"},  {16, "0"},
    {31, "10"}, {17, "0"},     {15, "1"},     {18, "1"}, {25, "0"}, {29, "127"},
    {26, "0"},  {27, "00:00"}, {28, "00:00"}, {34, "0"}, {35, "0"},
};
const ColumnValue newListAfterGuid[] = {
    {19, "1"},   {22, "3"},   {23, "0"},  {24, ""},     {32, "0"},  {33, ""},
    {36, "0"},   {38, "0"},   {37, ""},   {39, ""},     {40, ""},   {41, "0"},
    {42, "999"}, {44, "110"}, {43, "25"}, {45, "From"}, {46, "-1"}, {47, ""},
};

// What CopyFrom takes from the source, in its order, around the steps that copy companions.
// Columns 8 and 12, the older versions' passwords, are left out: a copy must not spread a
// password kept in the clear to another list.
const int copiedBeforeMaxConnections[] = {2, 14, 6, 7, 10, 11, 9, 16};
const int copiedBeforeMessagesPerConnection[] = {17, 15, 25, 29, 26, 27, 28, 34, 35, 19, 22,
                                                 23, 24, 32, 33, 36, 38, 37, 39, 40, 41};
const int copiedAfterCompanions[] = {44, 43, 45, 46, 47};

constexpr unsigned maxConnectionsLimit = 100;
constexpr unsigned maxMessagesPerConnection = 99998;

} // namespace

CMailingList::CMailingList(std::shared_ptr<CSTable> table, int index, const std::string& mutexName,
                           const CSSArrayBase* array, ITemplateStore* templateStore,
                           std::shared_ptr<MemberDaemon::SqliteMemberMapper> memberMapper,
                           DataChangeSignals* signals)
    : CSSItem(std::move(table), index, mutexName, array, templateStore),
      memberMapper_(std::move(memberMapper)), signals_(signals)
{
}

const ColumnDescriptor* CMailingList::GetColumnDescriptors()
{
    return listColumns;
}

void CMailingList::SetName(const std::string& name)
{
    std::lock_guard lock(GetMutex());
    SetField(ListColumn::name, name);
    if (signals_)
        signals_->ListRenamed(GetGuid(), name);
}

std::string CMailingList::GetKindName(bool capitalised) const
{
    if (IsAutoresponder())
        return capitalised ? "Autoresponder" : "autoresponder";
    return capitalised ? "Mailing list" : "mailing list";
}

bool CMailingList::HasMembers() const
{
    return !IsAutoresponder() || GetSettingInt(Settings::Execution::AutoresponderMembers) != 0;
}

std::int64_t CMailingList::GetIncomingAccountId() const
{
    std::string text = GetField(ListColumn::incomingAccount);
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size())
        return -1;
    return id;
}

void CMailingList::SetIncomingAccountId(std::int64_t id)
{
    SetField(ListColumn::incomingAccount, std::to_string(id));
}

void CMailingList::SetOutgoingAccountIds(const std::string& ids)
{
    SetField(ListColumn::outgoingAccounts, ids);
}

void CMailingList::SetMaxConnections(unsigned connections)
{
    if (connections >= maxConnectionsLimit)
        ThrowZqkException("Invalid number of connections.", 0);
    SetIntField(ListColumn::maxConnections, static_cast<int>(connections));
}

void CMailingList::SetMessagesPerConnection(int messages)
{
    if (static_cast<unsigned>(messages) > maxMessagesPerConnection)
        ThrowZqkException(InternalErrorText(), 0);
    SetIntField(ListColumn::messagesPerConnection, messages);
}

bool CMailingList::IsActive() const
{
    std::lock_guard lock(GetMutex());
    if (GetIntField(ListColumn::enabled) == 0 || GetIntField(ListColumn::ready) == 0)
        return false;
    if (GetIntField(ListColumn::scheduleInUse) == 0)
        return true;
    return IsWithinSchedule(GetIntField(ListColumn::weekdays),
                            GetIntField(ListColumn::windowInUse) != 0,
                            GetField(ListColumn::windowStart), GetField(ListColumn::windowEnd));
}

std::filesystem::path CMailingList::GetCompanionPath(const char* extension) const
{
    std::lock_guard lock(GetMutex());
    return GetTable()->GetFilePath().parent_path() /
           (std::to_string(static_cast<unsigned>(GetId())) + extension);
}

CCustomFields CMailingList::GetCustomFields() const
{
    return CCustomFields(GetCompanionPath(".CFD"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CFollowUps CMailingList::GetFollowUps() const
{
    return CFollowUps(GetCompanionPath(".FLU"), GetTable()->IsReadOnly(), GetTemplateStore(),
                      signals_);
}

CActions CMailingList::GetActions() const
{
    return CActions(GetCompanionPath(".ACL"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CRules CMailingList::GetRules() const
{
    return CRules(GetCompanionPath(".RUL"), GetTable()->IsReadOnly(), GetTemplateStore());
}

MemberDaemon::MemberRecordCollection CMailingList::GetMembers() const
{
    if (!memberMapper_)
        ThrowZqkException(InternalErrorText(), 0);
    return MemberDaemon::MemberRecordCollection(GetGuid(), *memberMapper_);
}

CMailingLists CMailingList::GetMailingLists() const
{
    return CMailingLists(GetTable(), GetTemplateStore(), memberMapper_, signals_);
}

// Writes in place: a kill -9 part-way leaves a record partly reset, its id unchanged.
void CMailingList::Reset()
{
    std::lock_guard lock(GetMutex());
    SetName({});
    for (const ColumnValue& value : newListBeforeGuid)
        SetField(value.column, value.value);
    SetField(ListColumn::guid, CreateGuidString(kGuidFormatRecordKey));
    for (const ColumnValue& value : newListAfterGuid)
        SetField(value.column, value.value);
}

// Each step completes before the next: a kill -9 part-way leaves the copy with the steps done so
// far, as a failure does. The user interface keeps the copy's ready flag at 0 until the user
// confirms it, so a half-made copy is never active.
void CMailingList::CopyFrom(const CMailingList& source, const Progress& progress, bool copyMembers)
{
    std::lock_guard lock(GetMutex());
    SetName(source.GetName());
    for (int column : copiedBeforeMaxConnections)
        SetField(column, source.GetField(column));
    SetMaxConnections(static_cast<unsigned>(source.GetIntField(ListColumn::maxConnections)));
    for (int column : copiedBeforeMessagesPerConnection)
        SetField(column, source.GetField(column));
    SetMessagesPerConnection(source.GetIntField(ListColumn::messagesPerConnection));

    if (copyMembers)
        GetMembers().CopyMembersFrom(source.GetMembers(), [] { RunWaitPump(); });
    GetRules().CopyFrom(source.GetRules());
    GetCustomFields().CopyFrom(source.GetCustomFields());
    GetFollowUps().CopyFrom(source.GetFollowUps());

    for (int column : copiedAfterCompanions)
        SetField(column, source.GetField(column));
    if (progress)
        progress();
}

// The record is marked deleted last: a kill -9 part-way leaves the list with some of its
// companions gone, and deleting it again finishes the work.
void CMailingList::Delete(const Progress& progress)
{
    Progress report = progress ? progress : Progress([] {});
    if (signals_)
        signals_->ListDeleting(*this, report);
    std::lock_guard lock(GetMutex());
    GetRules().DeleteAll(report);
    GetCustomFields().RemoveAll();
    GetFollowUps().DeleteAll(report);
    GetMembers().DeleteAll();
    GetActions().RemoveAll();
    CSSItem::Delete();
    report();
}

void CMailingList::UpgradeCompanionFiles()
{
    // Each table is brought to the current layout as it opens; one without records leaves no
    // file when it closes again.
    std::lock_guard lock(GetMutex());
    GetRules().UpgradeCompanionFiles();
    GetCustomFields();
    GetFollowUps();
    GetActions();
    EnsureBuiltInRules(*this);
}

void CMailingList::OnRecordRemoved()
{
    if (signals_)
        signals_->ListDeleting(*this, [] {});
}

CMailingList ConstructMailingList::operator()(const std::shared_ptr<CSTable>& table, int index,
                                              const std::string& mutexName,
                                              const CSSArrayBase* array,
                                              ITemplateStore* templateStore) const
{
    const auto* lists = dynamic_cast<const CMailingLists*>(array);
    return CMailingList(table, index, mutexName, array, templateStore,
                        lists ? lists->GetMemberMapper() : nullptr,
                        lists ? lists->GetSignals() : nullptr);
}

CMailingLists::CMailingLists(const std::filesystem::path& path, bool readOnly,
                             ITemplateStore* templateStore, DataChangeSignals* signals)
    : CSSArray(path, readOnly, templateStore), signals_(signals)
{
    RepairIds();
    memberMapper_ =
        std::make_shared<MemberDaemon::SqliteMemberMapper>(GetMembersDatabasePath(), signals_);
}

CMailingLists::CMailingLists(std::shared_ptr<CSTable> table, ITemplateStore* templateStore,
                             std::shared_ptr<MemberDaemon::SqliteMemberMapper> memberMapper,
                             DataChangeSignals* signals)
    : CSSArray(std::move(table), templateStore), memberMapper_(std::move(memberMapper)),
      signals_(signals)
{
}

void CMailingLists::Open(const std::filesystem::path& path)
{
    std::lock_guard lock(GetMutex());
    if (!OpenOnce(path))
        ThrowZqkException("Error opening mailing lists database.", 0);
    RepairIds();
    memberMapper_->Open(GetMembersDatabasePath());
}

void CMailingLists::RepairIds()
{
    std::lock_guard lock(GetMutex());
    if (!GetTable()->IsReadOnly())
        RepairWrittenOverListIds(*GetTable());
}

void CMailingLists::Close()
{
    std::lock_guard lock(GetMutex());
    keptActionLogs_->Clear();
    CloseTable();
    memberMapper_->Close();
}

void CMailingLists::AppendKeptAction(const CMailingList& list, const ActionEntry& entry)
{
    keptActionLogs_->Append(list.GetCompanionPath(".ACL"), GetTable()->IsReadOnly(),
                            GetTemplateStore(), entry);
}

int CMailingLists::FindByGuid(const std::string& guid) const
{
    int count = GetCount();
    for (int index = 0; index < count; ++index) {
        std::lock_guard lock(GetMutex());
        CMailingList list = GetAt(index);
        if (!list.IsDeleted() && list.GetGuid() == guid)
            return index;
    }
    return -1;
}

std::filesystem::path CMailingLists::GetMembersDatabasePath() const
{
    return GetTable()->GetFilePath().parent_path() / "members.db3";
}

void CMailingLists::OnRemoveAll()
{
    if (signals_)
        signals_->ListsCleared();
}

} // namespace DataLayer
