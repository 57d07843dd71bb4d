// Adds the sender of a message to a list, unless the list has a member with that address already,
// and writes a "Subscribe" record into the list's action log. The new member takes its custom
// fields from the merge variables of the moment the command was made (parse fields, the sender's
// other subscriptions). Undo removes the member it added and its action-log record.
#pragma once

#include "applydaemon/FilterCommandImp.h"

#include "utility/address/EmailAddress.h"

#include <cstdint>
#include <string>

namespace ApplyDaemon {

class SubscribeCommand : public FilterCommandImp<SubscribeCommand> {
public:
    // `savedVariables` in SaveVariables form.
    SubscribeCommand(const EmailAddress& address, const std::string& fullName,
                     const std::string& optInHeaders, const std::string& savedVariables,
                     const DataLayer::CMailingList& target);

    const EmailAddress& GetAddress() const { return address_; }

    // The steps on the target list, run under the lists' lock.
    bool ExecuteStep(DataLayer::CMailingList& list);
    void UndoStep(DataLayer::CMailingList& list);

private:
    void AddMember(DataLayer::CMailingList& list);
    void LogSubscribeAction(DataLayer::CMailingList& list);

    int actionLogIndex_ = -1;
    EmailAddress address_;
    std::string fullName_;
    std::string optInHeaders_;
    std::string savedVariables_;
    bool added_ = false;
    std::int32_t addedMemberId_ = 0;
};

} // namespace ApplyDaemon
