/*
 * Loads the tracking links on every call and sets one variable for each.
 */
#include "engine/LinkTrackingVariables.h"

#include "engine/TrackingLinkSource.h"

#include "datalayer/MergeVariables.h"

void SetLinkTrackingVariables()
{
    for (const TrackingLink& link : LoadTrackingLinks())
        SetVariable("LINK: " + link.id, link.trackingUrl, false);
}
