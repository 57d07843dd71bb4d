// The classes a received message falls into when it is read as a possible bounce, the result
// codes of the analysis behind them, and the rule that maps one onto the other. A list acts on
// the class: it removes the bounced address for the classes its owner chose.
#pragma once

#include <string>
#include <string_view>

namespace ApplyDaemon {

enum BounceClass : int {
    NotABounce = 0,       // ordinary mail, auto-replies, receipts
    Undeliverable = 1,    // cannot deliver to the e-mail address
    SenderBlocked = 2,    // the receiving system refused the sender
    TemporaryFailure = 3, // a temporary condition causes delivery to fail, or delays it
    OtherReport = 4,      // another kind of report (a failure of unknown cause, of the message)
};

// Result codes of the bounce analysis, in the numbering the classes are defined over.
namespace BounceCode {
inline constexpr int NotAReport = 0;
inline constexpr int RecipientUnknown = 10;
inline constexpr int MailboxFull = 20;
inline constexpr int DomainNotFound = 21;
inline constexpr int TransientFailure = 22;
inline constexpr int HostUnreachable = 23; // transient: no connection, timeouts, DNS trouble
inline constexpr int MailboxDisabled = 30;
inline constexpr int PermanentFailure = 40; // permanent, cause not named
inline constexpr int RefusedAsSpam = 50;
inline constexpr int SenderListed = 51;          // the sending host is on a block list
inline constexpr int SenderUnauthenticated = 52; // SPF, DKIM or DMARC failed
inline constexpr int RefusedByPolicy = 53;
inline constexpr int SenderAddressRefused = 54;
inline constexpr int NotAboutRecipient = 60; // the message, not the address, failed; or no cause
inline constexpr int AutoReply = 80;
inline constexpr int Receipt = 90; // delivered or read notice
} // namespace BounceCode

// The class of a result code. A mailbox that is full and a failure that is only transient are
// undeliverable when the report's own text says "permanent" (case counts), else temporary.
// `reportText` is the report without the copy of the returned message: a word of the list's own
// message must not turn a temporary failure into a removal.
BounceClass BounceClassFromCode(int code, std::string_view reportText);

// Whether a list removes the bounced address: class 1 with an address and bit 1 of the list's
// classes to unsubscribe, class 2 with bit 2, class 3 with bit 4. Class 4 never.
bool ShouldUnsubscribeBounce(BounceClass bounceClass, const std::string& address,
                             int classesToUnsubscribe);

// "hard" for classes 1, 2 and 4 (the server gave up), "soft" for 3, "none" for 0: the words
// bounce reports use.
std::string_view BounceSeverityName(BounceClass bounceClass);

} // namespace ApplyDaemon
