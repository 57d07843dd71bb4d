// The merge variables of the click-tracking links: "LINK: " + a link's name holds its tracking
// address. The rules and the messenger set them before they personalise a message; the links are
// read afresh each time (TrackingLinkSource.h), and none are set while the file is missing or
// cannot be read.
#pragma once

void SetLinkTrackingVariables();
