#include "datalayer/CFollowUp.h"

#include "datalayer/WholeArrayEdit.h"
#include "utility/log/DebugTrace.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/Guid.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace DataLayer {

CFollowUp::CFollowUp(std::shared_ptr<CSTable> table, int index, const std::string& mutexName,
                     const CSSArrayBase* array, ITemplateStore* templateStore,
                     DataChangeSignals* signals)
    : CSSItem(std::move(table), index, mutexName, array, templateStore), signals_(signals)
{
}

const ColumnDescriptor* CFollowUp::GetColumnDescriptors()
{
    static const ColumnDescriptor columns[] = {
        {columnText, maxNameLength, 1024, "", utf8TextTableVersion},
        {columnText, 40, 1024, ""},   // key
        {columnText, 4, 1024, ""},    // delay in hours, of older versions
        {columnText, 10, 16384, "0"}, // delay in minutes
        {0, 0, 0, ""},
    };
    return columns;
}

void CFollowUp::SetName(const std::string& name)
{
    std::lock_guard lock(GetMutex());
    if (GetName() == name)
        return;
    SetField(1, name);
    if (signals_)
        signals_->FollowUpRenamed(GetTemplateUri(), name);
}

std::string CFollowUp::GetTemplateUri(const std::string& key) const
{
    return GetTable()->GetFilePath().filename().string() + "." + key + ".fum";
}

bool CFollowUps::MayOwnTemplate(const std::filesystem::path& followUpsFile, const std::string& uri)
{
    return uri.starts_with(followUpsFile.filename().string() + ".");
}

CMessageTemplate CFollowUp::OpenTemplate(const std::string& key) const
{
    ITemplateStore* store = GetTemplateStore();
    if (!store)
        ThrowZqkException(InternalErrorText(), 0);
    return CMessageTemplate(GetTemplateUri(key), GetTable()->IsReadOnly(), *store);
}

void CFollowUp::Reset()
{
    std::lock_guard lock(GetMutex());
    SetName({});
    SetKey(CreateGuidString(kGuidFormatRecordKey));
    SetDelay(0);
}

void CFollowUp::CopyFrom(const CFollowUp& other)
{
    std::lock_guard lock(GetMutex());
    CMessageTemplate message = OpenTemplate();
    message.SetMessage(other.OpenTemplate().GetMessage());
    message.Save();
    SetName(other.GetName());
    SetDelay(other.GetDelay());
}

// The record lets go of the message before the message goes: a kill -9 in between leaves an
// unused message in the store, never a live follow-up whose message is gone.
void CFollowUp::DeleteWithTemplate()
{
    std::lock_guard lock(GetMutex());
    CMessageTemplate message = OpenTemplate();
    Delete();
    message.Delete();
}

CFollowUp ConstructFollowUp::operator()(const std::shared_ptr<CSTable>& table, int index,
                                        const std::string& mutexName, const CSSArrayBase* array,
                                        ITemplateStore* templateStore) const
{
    const auto* followUps = dynamic_cast<const CFollowUps*>(array);
    return CFollowUp(table, index, mutexName, array, templateStore,
                     followUps ? followUps->GetSignals() : nullptr);
}

CFollowUps::CFollowUps(const std::filesystem::path& path, bool readOnly,
                       ITemplateStore* templateStore, DataChangeSignals* signals)
    : CSSArray(path, readOnly, templateStore), signals_(signals)
{
}

int CFollowUps::FindByTemplateFile(const std::string& uri) const
{
    std::lock_guard lock(GetMutex());
    int count = GetCount();
    for (int index = 0; index < count; ++index) {
        CFollowUp followUp = GetAt(index);
        if (!followUp.IsDeleted() && followUp.GetTemplateUri() == uri)
            return index;
    }
    return -1;
}

void CFollowUps::DeleteAll(const Progress& progress)
{
    std::lock_guard lock(GetMutex());
    for (int index = 0; index < GetCount(); ++index) {
        CFollowUp followUp = GetAt(index);
        if (!followUp.IsDeleted())
            followUp.DeleteWithTemplate();
        if (progress)
            progress();
    }
    RemoveAll();
}

void CFollowUps::CopyFrom(const CFollowUps& other)
{
    std::lock_guard lock(GetMutex());
    DeleteAll({});
    CFollowUps source(other);
    int count = source.GetCount();
    for (int index = 0; index < count; ++index) {
        CFollowUp followUp = source.GetAt(index);
        if (!followUp.IsDeleted())
            GetAt(Append(true)).CopyFrom(followUp);
    }
}

CFollowUpInMem::CFollowUpInMem() : key(CreateGuidString(kGuidFormatRecordKey)) {}

void CFollowUpInMem::LoadFrom(const CFollowUp& record)
{
    std::lock_guard lock(record.GetMutex());
    key = record.GetKey();
    name = record.GetName();
    delay = record.GetDelay();
    message.LoadFrom(record.OpenTemplate());
}

// The message is written before the record names it, so a kill -9 in between leaves at most an
// unused message in the store.
void CFollowUpInMem::SaveTo(CFollowUp& record)
{
    std::lock_guard lock(record.GetMutex());
    CMessageTemplate target = record.OpenTemplate(key);
    message.SaveTo(target);
    record.SetKey(key);
    record.SetName(name);
    record.SetDelay(delay);
}

std::string CFollowUpInMem::FormatDelay() const
{
    constexpr int minutesPerHour = 60;
    constexpr int minutesPerDay = 24 * minutesPerHour;
    constexpr int minutesPerWeek = 7 * minutesPerDay;
    if (delay == 0)
        return "no delay";
    int count = delay;
    std::string unit = "minute";
    if (delay % minutesPerWeek == 0) {
        count = delay / minutesPerWeek;
        unit = "week";
    } else if (delay % minutesPerDay == 0) {
        count = delay / minutesPerDay;
        unit = "day";
    } else if (delay % minutesPerHour == 0) {
        count = delay / minutesPerHour;
        unit = "hour";
    }
    if (count != 1)
        unit += 's';
    return std::to_string(static_cast<unsigned>(count)) + " " + unit;
}

void LoadFollowUpsInMem(std::vector<CFollowUpInMem>& followUps, CFollowUps records)
{
    followUps.clear();
    ForEachLiveRecord(records, [&followUps](const CFollowUp& record) {
        CFollowUpInMem followUp;
        followUp.LoadFrom(record);
        followUps.push_back(std::move(followUp));
    });
}

// The new records are appended before any old one is deleted, each message is written before its
// record names it, and a message is deleted only after the last record naming it: a kill -9
// part-way leaves the old follow-ups and some new copies (the same keys twice) until the next
// save. Only a kill in the moment between appending a record and writing its key leaves one
// nameless follow-up without a message.
void SaveFollowUpsInMem(std::vector<CFollowUpInMem>& followUps, CFollowUps records)
{
    std::lock_guard lock(records.GetMutex());
    int oldCount = records.GetCount();
    std::vector<std::string> keptKeys;
    for (CFollowUpInMem& followUp : followUps) {
        RunWaitPump();
        CFollowUp record = records.GetAt(records.Append(true));
        followUp.SaveTo(record);
        DebugTraceLocation();
        DebugTrace("Save to %s\n", followUp.key.c_str());
        keptKeys.push_back(followUp.key);
    }
    for (int index = 0; index < oldCount; ++index) {
        CFollowUp record = records.GetAt(index);
        if (record.IsDeleted())
            continue;
        std::string key = record.GetKey();
        DebugTraceLocation();
        if (std::find(keptKeys.begin(), keptKeys.end(), key) == keptKeys.end()) {
            DebugTrace("Delete %s\n", key.c_str());
            record.DeleteWithTemplate();
        } else {
            DebugTrace("Delete %s but leave template\n", key.c_str());
            record.Delete();
        }
    }
    records.Pack();
}

} // namespace DataLayer
