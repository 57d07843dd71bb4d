// Every mailing list and autoresponder: one record of "LISTS.CST" in the data folder. The record
// holds the list's own settings and its two identities: the counter id N that names its companion
// files beside LISTS.CST ("N.CFD" custom fields, "N.FLU" follow-ups, "N.ACL" action log, "N.RUL"
// rules with their side files), and the GUID that names it everywhere else (owner id of its
// members in members.db3, target of broadcasts and jobs). The list opens its companions on
// demand; each opener returns a new array that the caller owns.
//
// Columns without an accessor of their own are read and written by number (ListColumn below)
// through GetField/SetField/GetIntField/SetIntField; the numbers are part of the interface.
#pragma once

#include "datalayer/CAction.h"
#include "datalayer/CCustomField.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CRule.h"
#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"
#include "datalayer/KeptActionLogs.h"
#include "memberdaemon/DataChangeSignals.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace DataLayer {

namespace ListColumn {
inline constexpr int name = 1;
inline constexpr int description = 2;
inline constexpr int id = 5;       // counter
inline constexpr int pop3Host = 6; // older versions' accounts, columns 6 to 12
inline constexpr int pop3User = 7;
inline constexpr int pop3Password = 8; // stored in the clear by older versions
inline constexpr int smtpAuthentication = 9;
inline constexpr int smtpHost = 10;
inline constexpr int smtpUser = 11;
inline constexpr int smtpPassword = 12; // stored in the clear by older versions
inline constexpr int guid = 13;
inline constexpr int usage = 14;
inline constexpr int enabled = 15;
inline constexpr int popBeforeSmtp = 16;
inline constexpr int accountNaming = 17;
inline constexpr int ready = 18; // 0 while the user sets the list up
inline constexpr int kind = 19;  // 1 autoresponder, 0 mailing list
inline constexpr int loopDetection = 22;
inline constexpr int loopRedirect = 23;
inline constexpr int loopRedirectAddress = 24;
inline constexpr int scheduleInUse = 25;
inline constexpr int windowInUse = 26;
inline constexpr int windowStart = 27;
inline constexpr int windowEnd = 28;
inline constexpr int weekdays = 29;
inline constexpr int maxConnections = 31;
inline constexpr int directDelivery = 32;
inline constexpr int dnsServer = 33;
inline constexpr int bounceHandling = 34;
inline constexpr int bounceClasses = 35;
inline constexpr int secondServer = 36; // older versions' mail settings, columns 36 to 41
inline constexpr int messagesPerConnection = 42;
inline constexpr int smtpPort = 43;
inline constexpr int pop3Port = 44;
inline constexpr int senderHeader = 45;
inline constexpr int incomingAccount = 46;
inline constexpr int outgoingAccounts = 47;
} // namespace ListColumn

enum ListKind : int {
    kindMailingList = 0,
    kindAutoresponder = 1,
};

class CMailingLists;

class CMailingList : public CSSItem {
public:
    using Progress = std::function<void()>;

    // Input limits of the editors.
    static constexpr int maxNameLength = 256;
    static constexpr int maxDescriptionLength = 1024;
    static constexpr int maxLoopAddressLength = 256;

    CMailingList(std::shared_ptr<CSTable> table, int index, const std::string& mutexName,
                 const CSSArrayBase* array, ITemplateStore* templateStore,
                 std::shared_ptr<MemberDaemon::SqliteMemberMapper> memberMapper,
                 DataChangeSignals* signals);

    static const ColumnDescriptor* GetColumnDescriptors();

    int GetId() const { return GetIntField(ListColumn::id); }
    std::string GetGuid() const { return GetField(ListColumn::guid); }
    std::string GetName() const { return GetField(ListColumn::name); }
    // Writes the name, then announces ListRenamed (GUID, name), also for an unchanged name.
    void SetName(const std::string& name);
    bool IsEnabled() const { return GetIntField(ListColumn::enabled) != 0; }
    bool IsAutoresponder() const { return GetIntField(ListColumn::kind) != 0; }
    // "Autoresponder"/"autoresponder" or "Mailing list"/"mailing list".
    std::string GetKindName(bool capitalised) const;
    // False for an autoresponder unless the setting Execution/AutoresponderMembers is on.
    bool HasMembers() const;
    std::string GetUsage() const { return GetField(ListColumn::usage); }
    int GetLoopDetection() const { return GetIntField(ListColumn::loopDetection); }
    bool IsLoopRedirectEnabled() const { return GetIntField(ListColumn::loopRedirect) != 0; }
    std::string GetLoopRedirectAddress() const { return GetField(ListColumn::loopRedirectAddress); }
    bool IsBounceHandlingEnabled() const { return GetIntField(ListColumn::bounceHandling) != 0; }
    int GetBounceClasses() const { return GetIntField(ListColumn::bounceClasses); }
    std::string GetSenderHeader() const { return GetField(ListColumn::senderHeader); }
    // -1 when the column does not hold a 64-bit decimal number (the empty text included).
    std::int64_t GetIncomingAccountId() const;
    void SetIncomingAccountId(std::int64_t id);
    // Ids joined by blanks, primary first; readers split on " \t\n,;".
    std::string GetOutgoingAccountIds() const { return GetField(ListColumn::outgoingAccounts); }
    void SetOutgoingAccountIds(const std::string& ids);
    // 100 or more: CZqkException "Invalid number of connections." and nothing written.
    void SetMaxConnections(unsigned connections);
    // Above 99998 (negative numbers too): the Internal error and nothing written.
    void SetMessagesPerConnection(int messages);

    // Enabled, ready, and within its schedule when it has one (local time).
    bool IsActive() const;

    CCustomFields GetCustomFields() const;
    CFollowUps GetFollowUps() const;
    CActions GetActions() const;
    CRules GetRules() const;
    MemberDaemon::MemberRecordCollection GetMembers() const;
    CMailingLists GetMailingLists() const;
    std::filesystem::path GetCompanionPath(const char* extension) const;

    // The values of a new list, with a new GUID; the id stays.
    void Reset();
    // Makes this list a copy of the source: its settings, members, rules, custom fields and
    // follow-ups, not its id, GUID, readiness or action log. The passwords of the older account
    // columns stay behind. Without `copyMembers` the copy starts with no members. A failure stops
    // the copy where it happened.
    void CopyFrom(const CMailingList& source, const Progress& progress, bool copyMembers = true);
    // Announces ListDeleting, then removes the rules, custom fields, follow-ups, members and
    // action log and marks the record deleted; `progress` runs once per rule and follow-up record
    // and once at the end.
    void Delete(const Progress& progress);
    // Brings every companion table to the current layout, then makes sure the list has the
    // built-in rules of its kind. Nothing is deleted.
    void UpgradeCompanionFiles();

protected:
    // Announces ListDeleting with a progress function that does nothing.
    void OnRecordRemoved() override;

private:
    std::shared_ptr<MemberDaemon::SqliteMemberMapper> memberMapper_;
    DataChangeSignals* signals_;
};

struct ConstructMailingList {
    CMailingList operator()(const std::shared_ptr<CSTable>& table, int index,
                            const std::string& mutexName, const CSSArrayBase* array,
                            ITemplateStore* templateStore) const;
};

class CMailingLists : public CSSArray<CMailingList, ConstructMailingList> {
public:
    // Opens the table (retried for 5 seconds), then the members of every list in "members.db3"
    // beside it. `signals` may be null. A writable table gets back list ids that were written
    // over with 5 (ListIdRepair.h), here and in Open.
    CMailingLists(const std::filesystem::path& path, bool readOnly, ITemplateStore* templateStore,
                  DataChangeSignals* signals);

    // Opens the table once, writable, created when missing; CZqkException "Error opening mailing
    // lists database." when it fails (the members file then stays closed). Then the members file.
    void Open(const std::filesystem::path& path);
    // Closes the table, then the members file.
    void Close();

    // The first live list with exactly this GUID; -1 when none.
    int FindByGuid(const std::string& guid) const;
    // "members.db3" in the folder of the table file.
    std::filesystem::path GetMembersDatabasePath() const;

    const std::shared_ptr<MemberDaemon::SqliteMemberMapper>& GetMemberMapper() const
    {
        return memberMapper_;
    }
    // Appends the action in one write to the list's action log, which this collection and its
    // copies keep open from one append to the next (KeptActionLogs.h).
    void AppendKeptAction(const CMailingList& list, const ActionEntry& entry);
    DataChangeSignals* GetSignals() const { return signals_; }

protected:
    // Announces ListsCleared.
    void OnRemoveAll() override;

private:
    friend class CMailingList;
    // The collection a list record belongs to, made again from what the record holds, so that a
    // record outliving the collection object it came from still reaches it.
    CMailingLists(std::shared_ptr<CSTable> table, ITemplateStore* templateStore,
                  std::shared_ptr<MemberDaemon::SqliteMemberMapper> memberMapper,
                  DataChangeSignals* signals);

    void RepairIds();

    std::shared_ptr<MemberDaemon::SqliteMemberMapper> memberMapper_;
    DataChangeSignals* signals_;
    std::shared_ptr<KeptActionLogs> keptActionLogs_ = std::make_shared<KeptActionLogs>();
};

} // namespace DataLayer
