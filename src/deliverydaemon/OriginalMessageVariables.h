// The merge variables of the message a reply, forward or redirect answers ("Original-Subject",
// "Original-From-Name", "Original-Body", ...). The message is outside text: every value is
// inserted as it stands, so a placeholder a sender wrote into it is never expanded.
#pragma once

#include "mime/Message.h"

void SetOriginalMessageVariables(const CMessage& message);
