// Makes every member of a list with an address active (mode 0) or inactive (any other mode), as
// the rule field "member mode" says. Undo gives each of those members the state it had before.
// Of several such commands for one address only the last is reported.
#pragma once

#include "applydaemon/FilterCommandImp.h"

#include "utility/address/EmailAddress.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ApplyDaemon {

class ChangeMemberModeCommand : public FilterCommandImp<ChangeMemberModeCommand> {
public:
    ChangeMemberModeCommand(const EmailAddress& address, int memberMode,
                            const DataLayer::CMailingList& target);

    const EmailAddress& GetAddress() const { return address_; }
    bool MakesActive() const;
    // True for a later command of this class for the same bare address, whatever its list or
    // mode.
    bool IsSameAs(const FilterCommand& later) const override;

    // The steps on the target list, run under the lists' lock.
    bool ExecuteStep(DataLayer::CMailingList& list);
    void UndoStep(DataLayer::CMailingList& list);

private:
    EmailAddress address_;
    int memberMode_;
    // Each changed member's id and whether it was inactive before.
    std::vector<std::pair<std::int32_t, bool>> previousStates_;
};

} // namespace ApplyDaemon
