/*
 * Turns the analysis's result code into a class, which then decides whether a list drops the
 * address and whether the bounce is called hard or soft. The functions keep no state, so the class
 * is all that passes between them.
 */
#include "applydaemon/BounceClass.h"

namespace ApplyDaemon {

BounceClass BounceClassFromCode(int code, std::string_view reportText)
{
    switch (code) {
    case BounceCode::NotAReport:
    case BounceCode::AutoReply:
    case BounceCode::Receipt:
        return NotABounce;
    case BounceCode::RecipientUnknown:
    case BounceCode::DomainNotFound:
    case BounceCode::MailboxDisabled:
    case BounceCode::PermanentFailure:
        return Undeliverable;
    case BounceCode::RefusedAsSpam:
    case BounceCode::SenderListed:
    case BounceCode::SenderUnauthenticated:
    case BounceCode::RefusedByPolicy:
    case BounceCode::SenderAddressRefused:
        return SenderBlocked;
    case BounceCode::MailboxFull:
    case BounceCode::TransientFailure:
    case BounceCode::HostUnreachable:
        // A plain substring search: code 20 with "permanently disabled" gives Undeliverable, while
        // "Permanent" or an empty text leaves it TemporaryFailure.
        return reportText.find("permanent") != std::string_view::npos ? Undeliverable
                                                                      : TemporaryFailure;
    // NotAboutRecipient lands here, and so does a code without a case above, so a new code removes
    // nobody until it is given one.
    default:
        return OtherReport;
    }
}

bool ShouldUnsubscribeBounce(BounceClass bounceClass, const std::string& address,
                             int classesToUnsubscribe)
{
    // The mask holds bits, not class numbers: 5 selects Undeliverable and TemporaryFailure but not
    // SenderBlocked.
    switch (bounceClass) {
    case Undeliverable:
        return !address.empty() && (classesToUnsubscribe & 1) != 0;
    case SenderBlocked:
        return (classesToUnsubscribe & 2) != 0;
    case TemporaryFailure:
        return (classesToUnsubscribe & 4) != 0;
    default:
        return false;
    }
}

std::string_view BounceSeverityName(BounceClass bounceClass)
{
    switch (bounceClass) {
    case Undeliverable:
    case SenderBlocked:
    case OtherReport: // given up on, only not for a cause of the address
        return "hard";
    case TemporaryFailure:
        return "soft";
    default:
        return "none";
    }
}

} // namespace ApplyDaemon
