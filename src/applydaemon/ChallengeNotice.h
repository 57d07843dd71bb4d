// Challenge-response notices: a filter in front of a mailbox holds a message until its sender
// proves to be a person or gets on the owner's list of approved senders, and says so in a notice
// that may even carry a delivery status part ("Sender not pre-approved", 4.7.0). Nothing failed
// for good and the address is sound: such a notice is an automatic answer, not a bounce.
#pragma once

#include <string_view>

namespace ApplyDaemon {

// The notice's text (lower case, returned copy left out) asks the sender to confirm or to be
// approved before the message is delivered.
bool AsksSenderToConfirm(std::string_view lowerNotification);

} // namespace ApplyDaemon
