#include "applydaemon/ChallengeNotice.h"

#include "applydaemon/PhraseSearch.h"

namespace ApplyDaemon {

namespace {

// Lower case. Words about the sender's standing with the recipient's filter, not about a mailbox
// or a server: a server's refusal "confirm this mail server" is none of them.
constexpr std::string_view kChallengeWords[] = {
    "guest list", "pre-approved", "preapproved", "waitlisted", "approved senders",
    "approved sender list", "challenge-response", "challenge/response",
    "confirm that you are a person", "confirm that you are a human", "prove that you are a",
    "verify that you are a", "add yourself to", "once you confirm", "until you confirm",
    "verification request", "awaiting your confirmation"};

} // namespace

bool AsksSenderToConfirm(std::string_view lowerNotification)
{
    return ContainsAnyPhrase(lowerNotification, kChallengeWords);
}

} // namespace ApplyDaemon
