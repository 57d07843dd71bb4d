// The receiver of "POP3" accounts: plain POP3 on the account's port. Messages whose lines end in
// CR CR LF are repaired (DoubledCarriageReturns.h), and trace copies of retrieved messages begin
// with a line "UID: <uid>". A cancelled operation fails with "User cancel".
#pragma once

#include "receivedaemon/PopReceiver.h"

namespace ReceiveDaemon::Implementation {

class PopMessageReceiverImpl final : public PopReceiver {
public:
    PopMessageReceiverImpl()
        : PopReceiver({.secure = false,
                       .repairDoubledCarriageReturns = true,
                       .uidLineInTraceCopy = true,
                       .cancelText = "User cancel"})
    {
    }
};

} // namespace ReceiveDaemon::Implementation
