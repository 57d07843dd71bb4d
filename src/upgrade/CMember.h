// The older member table "%u.MBR": one record per subscriber of a list, in the table-file format
// of the list store, with an e-mail index beside it (".IDX") and the custom-field values in
// "<file>.fields.db3". The upgrade reads and rewrites these records and finally empties the files.
#pragma once

#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"
#include "memberdaemon/OlderSubscriberRecord.h"
#include "upgrade/CCustomFieldMapper.h"
#include "upgrade/CSSIndex.h"
#include "upgrade/OldMemberColumn.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Upgrade {

class CMember : public DataLayer::CSSItem, public MemberDaemon::IOlderSubscriberRecord {
public:
    CMember(std::shared_ptr<DataLayer::CSTable> table, int index, const std::string& mutexName,
            const DataLayer::CSSArrayBase* array, std::shared_ptr<CMembersByEmail> byEmail,
            std::shared_ptr<CCustomFieldMapper> fields);
    CMember(const CMember& other);
    CMember& operator=(const CMember& other);
    ~CMember() override;

    static const DataLayer::ColumnDescriptor* GetColumnDescriptors();
    void Reset() {}

    MemberDaemon::ITableLock& GetTableLock() const override;
    std::string GetField1() const override { return GetField(OldMemberColumn::email); }
    std::string GetField2() const override { return GetField(OldMemberColumn::firstName); }
    std::string GetField3() const override { return GetField(OldMemberColumn::middleName); }
    std::string GetField4() const override { return GetField(OldMemberColumn::lastName); }
    std::string GetField7() const override { return GetField(OldMemberColumn::currentFollowUpId); }
    std::string GetNotes() const override { return GetField(OldMemberColumn::notes); }
    int GetStatus() const override { return GetIntField(OldMemberColumn::status); }
    std::int64_t GetLastReplyAt() const override
    {
        return GetIntField(OldMemberColumn::lastReplyAt);
    }
    std::int64_t GetSubscribedAt() const override
    {
        return GetIntField(OldMemberColumn::subscribedAt);
    }
    std::int64_t GetCurrentFollowUpAt() const override
    {
        return GetIntField(OldMemberColumn::currentFollowUpAt);
    }
    std::int64_t GetLastSentFollowUpAt() const override
    {
        return GetIntField(OldMemberColumn::lastSentFollowUpAt);
    }
    int GetCurrentFollowUpStatus() const override
    {
        return GetIntField(OldMemberColumn::currentFollowUpStatus);
    }
    bool IsFollowUpStopped() const override
    {
        return GetIntField(OldMemberColumn::followUpStopped) != 0;
    }
    std::string GetLastSentFollowUpId() const override
    {
        return GetField(OldMemberColumn::lastSentFollowUpId);
    }
    std::string GetOptInHeaders() const override { return GetCustomField(optInHeaders); }
    // Without the hidden fields.
    std::map<std::string, std::string> GetCustomFields() const override;

    void SetCurrentFollowUpId(const std::string& id)
    {
        SetField(OldMemberColumn::currentFollowUpId, id);
    }
    // Times keep their low 32 bits, as the files have always held them.
    void SetSubscribedAt(std::int64_t at)
    {
        SetIntField(OldMemberColumn::subscribedAt, static_cast<int>(at));
    }
    void SetCurrentFollowUpAt(std::int64_t at)
    {
        SetIntField(OldMemberColumn::currentFollowUpAt, static_cast<int>(at));
    }
    void SetCurrentFollowUpStatus(int status)
    {
        SetIntField(OldMemberColumn::currentFollowUpStatus, status);
    }
    void SetFollowUpStopped(bool stopped)
    {
        SetIntField(OldMemberColumn::followUpStopped, stopped ? 1 : 0);
    }

    std::string GetCustomField(const std::string& name) const;
    void SetCustomField(const std::string& name, const std::string& text);
    void SetOptInHeaders(const std::string& text) { SetCustomField(optInHeaders, text); }
    const std::shared_ptr<CCustomFieldMapper>& GetCustomFieldMapper() const { return fields_; }

    static constexpr const char* optInHeaders = "__OptInHeaders";

protected:
    void OnDelete() override;
    void OnRecordAdded() override;
    void OnRecordRemoved() override;

private:
    std::int64_t RecordId() const { return GetIntField(OldMemberColumn::recordId); }

    std::shared_ptr<CMembersByEmail> byEmail_;
    std::shared_ptr<CCustomFieldMapper> fields_;
    mutable std::unique_ptr<MemberDaemon::ITableLock> lock_; // made on first use
};

struct ConstructMember {
    CMember operator()(const std::shared_ptr<DataLayer::CSTable>& table, int index,
                       const std::string& mutexName, const DataLayer::CSSArrayBase* array,
                       DataLayer::ITemplateStore* templateStore) const;
};

class CMembers : public DataLayer::CSSArray<CMember, ConstructMember> {
public:
    // Opens the table (created when missing), its ".IDX" index and its ".fields.db3" store.
    // Writable, the index is rebuilt from the table.
    CMembers(const std::filesystem::path& path, bool readOnly, int owner1 = 0, int owner2 = 0);
    // Writable, for reading every record once and then clearing the table: the index is left as
    // it is, since nothing looks a member up by address (rebuilding it costs a sort of the table).
    static CMembers ForMoveOut(const std::filesystem::path& path);

    // The first live record in index order whose address equals this one ignoring case; -1.
    int FindFirstByEmail(const std::string& address);
    // Empties the table, deletes the index file and empties the custom-field store.
    void Clear();

    const std::shared_ptr<CMembersByEmail>& GetIndex() const { return byEmail_; }
    const std::shared_ptr<CCustomFieldMapper>& GetCustomFieldMapper() const { return fields_; }
    void BeginTransaction() { fields_->BeginTransaction(); }
    void CommitTransaction() { fields_->CommitTransaction(); }

private:
    enum class IndexCheck { rebuild, keep };
    CMembers(const std::filesystem::path& path, bool readOnly, IndexCheck index);

    std::shared_ptr<CMembersByEmail> byEmail_;
    std::shared_ptr<CCustomFieldMapper> fields_;
    int owner1_;
    int owner2_;
};

} // namespace Upgrade
