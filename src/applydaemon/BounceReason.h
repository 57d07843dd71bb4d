// Why a delivery failed, read from its status code and the words of the server's answer, as one
// of the result codes of BounceClass.h. Mail servers word the same cause in many ways and put
// loosely fitting status codes on it; a precise status code is trusted first, except that words
// naming a refusal of the sender (spam, block lists, failed authentication) outrank it, since the
// address itself is then sound.
#pragma once

#include <cstdint>
#include <string_view>

namespace ApplyDaemon {

struct StatusParts;

// What the failure vocabulary finds in one text (lower case), read in one pass: for a text that
// is asked several of the questions below.
class FailureWords {
public:
    explicit FailureWords(std::string_view lower);

    // FailureCode for this text.
    int Code(std::string_view status, bool permanent) const;
    bool NamesCause() const;
    bool SaysDelayed() const;
    bool SaysWarning() const;
    bool SaysFailed() const;
    bool SaysRetriesRanOut() const;
    bool SaysPermanent() const;

private:
    bool Has(unsigned list) const;
    int PermanentCode(const StatusParts& status) const;

    std::uint64_t found_;
};

// `status` is an enhanced status code or ""; `text` the diagnostic or notification text;
// `permanent` whether the server gave up for good (class 5) or only for now (class 4).
int FailureCode(std::string_view status, std::string_view text, bool permanent);

// The questions below take the text in lower case, so that a notice is made lower case once.

// Whether the text names a cause FailureCode knows, so that a report without any status code
// can still be acted on.
bool NamesFailureCause(std::string_view lower);

// Words of a notice that the message is still being retried.
bool SaysDeliveryIsDelayed(std::string_view lower);
// Words that call the whole notice a warning ("this is a warning message only"): they outweigh
// any words of failure in it.
bool SaysItIsAWarning(std::string_view lower);
// Words of a notice that a message could not be delivered.
bool SaysDeliveryFailed(std::string_view lower);
// Words of a server that gave up because its retries ran out ("retry timeout exceeded").
bool SaysRetriesRanOut(std::string_view lower);
// Words of a failure that is final: "permanent error", "fatal error".
bool SaysFailureIsPermanent(std::string_view lower);

} // namespace ApplyDaemon
