#include "engine/TrackingIdAssignment.h"

#include "engine/EngineRegistry.h"

#include "utility/runtime/Guid.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

// What a kill -9 leaves: records are appended and their fields written in place in the table file
// (see CSTable). Killed between the append and the fields, the store keeps a record without an id,
// which no match finds and the purge removes once it expires; killed during the purge, some
// expired records are marked deleted and go with the next pack.

namespace {

constexpr int kPurgeOneCallIn = 50;

DataLayer::CTrackingIds RegistryTrackingIds()
{
    return EngineRegistry::Instance().GetTrackingIds();
}

} // namespace

std::string AddTrackingId(CMessage& message)
{
    return AddTrackingId(RegistryTrackingIds(), message);
}

std::string AddTrackingId(DataLayer::CTrackingIds ids, CMessage& message)
{
    std::string id = CreateTrackingId(ids, message, GetUniqueNumber);
    AppendTrackingIdToSubject(id, message);
    // Keeps the store, and with it every linear search of the matches, short.
    if (std::rand() % kPurgeOneCallIn == 0)
        PurgeExpiredTrackingIds(ids, std::time(nullptr));
    return id;
}

std::string CreateTrackingId(CMessage& message)
{
    return CreateTrackingId(RegistryTrackingIds(), message, GetUniqueNumber);
}

std::string CreateTrackingId(DataLayer::CTrackingIds ids, CMessage& message,
                             const TrackingNumberSource& drawNumber)
{
    std::lock_guard lock(ids.GetMutex());
    // Two records with one id would relate a reply to whichever message comes first.
    std::string id;
    do {
        id = std::to_string(drawNumber());
    } while (ids.Contains(id));

    DataLayer::CTrackingId record = ids.GetAt(ids.Append(true));
    record.SetField1(id);
    record.SetField2(message.GetToAddress());
    record.SetField4(message.GetFromAddress());
    return id;
}

void AppendTrackingIdToSubject(const std::string& id, CMessage& message)
{
    message.SetSubject(message.GetSubject() + " [" + id + "]");
}

void PurgeExpiredTrackingIds()
{
    PurgeExpiredTrackingIds(RegistryTrackingIds(), std::time(nullptr));
}

void PurgeExpiredTrackingIds(DataLayer::CTrackingIds ids, std::int64_t now)
{
    const std::int64_t timeout = GetSettingInt(Settings::Service::TrackIdTimeout);
    std::lock_guard lock(ids.GetMutex());
    for (int index = 0; index < ids.GetCount(); ++index) {
        DataLayer::CTrackingId record = ids.GetAt(index);
        if (!record.IsDeleted() && record.IsExpired(timeout, now))
            record.Delete();
    }
    ids.Pack();
}
