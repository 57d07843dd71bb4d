// The sender kinds of the program, entered into the sender registry when it is first used.
#pragma once

namespace SendDaemon {

class MessageSenderRegistry;

void RegisterBuiltInSenders(MessageSenderRegistry& registry);

} // namespace SendDaemon
