// A member record of an older member table read straight from the open table, for reading many
// records under one hold of the store lock: a CMember takes that lock on every column it reads.
#pragma once

#include "datalayer/CSTable.h"
#include "memberdaemon/OlderSubscriberRecord.h"
#include "upgrade/CCustomFieldMapper.h"
#include "upgrade/OldMemberColumn.h"

#include <map>
#include <optional>
#include <string>

namespace Upgrade {

class OldMemberRow final : public MemberDaemon::IOlderSubscriberRecord {
public:
    // Reads the record at `index`; the caller holds the store lock while the row is read.
    OldMemberRow(DataLayer::CSTable& table, CCustomFieldMapper::RowReader& fields, int index);

    // The caller's hold covers every read, so this lock guards nothing more.
    MemberDaemon::ITableLock& GetTableLock() const override { return lock_; }
    std::string GetField1() const override { return Field(OldMemberColumn::email); }
    std::string GetField2() const override { return Field(OldMemberColumn::firstName); }
    std::string GetField3() const override { return Field(OldMemberColumn::middleName); }
    std::string GetField4() const override { return Field(OldMemberColumn::lastName); }
    std::string GetField7() const override { return Field(OldMemberColumn::currentFollowUpId); }
    std::string GetNotes() const override { return Field(OldMemberColumn::notes); }
    int GetStatus() const override { return IntField(OldMemberColumn::status); }
    std::int64_t GetLastReplyAt() const override { return IntField(OldMemberColumn::lastReplyAt); }
    std::int64_t GetSubscribedAt() const override
    {
        return IntField(OldMemberColumn::subscribedAt);
    }
    std::int64_t GetCurrentFollowUpAt() const override
    {
        return IntField(OldMemberColumn::currentFollowUpAt);
    }
    std::int64_t GetLastSentFollowUpAt() const override
    {
        return IntField(OldMemberColumn::lastSentFollowUpAt);
    }
    int GetCurrentFollowUpStatus() const override
    {
        return IntField(OldMemberColumn::currentFollowUpStatus);
    }
    bool IsFollowUpStopped() const override
    {
        return IntField(OldMemberColumn::followUpStopped) != 0;
    }
    std::string GetLastSentFollowUpId() const override
    {
        return Field(OldMemberColumn::lastSentFollowUpId);
    }
    // "" when the values cannot be read, as CMember gives it.
    std::string GetOptInHeaders() const override;
    std::map<std::string, std::string> GetCustomFields() const override;

private:
    class NoLock final : public MemberDaemon::ITableLock {
    public:
        void lock() override {}
        void unlock() override {}
    };

    std::string Field(int column) const;
    int IntField(int column) const;
    // Every column of the record's row, hidden fields included; read once.
    const std::map<std::string, std::string>& Values() const;

    DataLayer::CSTable& table_;
    CCustomFieldMapper::RowReader& fields_;
    int index_;
    mutable NoLock lock_;
    mutable std::optional<std::map<std::string, std::string>> values_;
};

} // namespace Upgrade
