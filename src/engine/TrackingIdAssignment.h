// Tracking ids of outgoing messages: a new id is recorded in the tracking ids store with the
// message's recipient and sender and appended to its subject as " [id]", so that a reply quoting
// it can later be related to the message (TrackingIdMatching.h). Every operation works on a copy
// of a tracking ids collection, which shares its open table; without one given, on the engine
// registry's. The engine threads, sender threads and the user interface may call at the same time.
#pragma once

#include "datalayer/CTrackingIds.h"
#include "mime/Message.h"

#include <cstdint>
#include <functional>
#include <string>

// Where new ids come from; GetUniqueNumber unless a test says otherwise.
using TrackingNumberSource = std::function<std::uint32_t()>;

// CreateTrackingId, then AppendTrackingIdToSubject; about one call in fifty also purges the
// expired ids. Returns the id.
std::string AddTrackingId(CMessage& message);
std::string AddTrackingId(DataLayer::CTrackingIds ids, CMessage& message);

// Records a new id with the message's bare "To" and "From" addresses and returns it: the decimal
// digits of a unique number, drawn again while a live record already holds it. The store mutex
// is held throughout, so no other thread sees the record incomplete or draws the same id.
std::string CreateTrackingId(CMessage& message);
std::string CreateTrackingId(DataLayer::CTrackingIds ids, CMessage& message,
                             const TrackingNumberSource& drawNumber);

// The subject becomes its old value, a blank and the id in square brackets; earlier ids stay.
void AppendTrackingIdToSubject(const std::string& id, CMessage& message);

// Deletes the records older than the "Service" "TrackIdTimeout" setting (seconds), then packs the
// file, all under the store mutex.
void PurgeExpiredTrackingIds();
void PurgeExpiredTrackingIds(DataLayer::CTrackingIds ids, std::int64_t now);
