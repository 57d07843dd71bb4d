#include "senddaemon/BuiltInSenders.h"

#include "senddaemon/MessageSenderRegistry.h"
#include "senddaemon/NullMessageSender.h"

namespace SendDaemon {

namespace {

template <typename Sender> MessageSenderPtr Make()
{
    return MessageSenderPtr(new Sender());
}

} // namespace

void RegisterBuiltInSenders(MessageSenderRegistry& registry)
{
    registry.Register(CNullMessageSender::kName, &Make<CNullMessageSender>);
}

} // namespace SendDaemon
