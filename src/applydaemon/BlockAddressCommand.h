// Puts an address on the blocked addresses shared by all lists. Undo takes it off again only when
// this command put it there: an address blocked before stays blocked.
#pragma once

#include "applydaemon/FilterCommand.h"

#include "memberdaemon/BlockedAddressMapper.h"
#include "utility/address/EmailAddress.h"

namespace ApplyDaemon {

class BlockAddressCommand : public FilterCommand {
public:
    // The store must outlive the command.
    BlockAddressCommand(const EmailAddress& address, DataLayer::BlockedAddressMapper& blocked);

    const EmailAddress& GetAddress() const { return address_; }

    // True, also when the address was blocked already; false, blocking nothing, when the text is
    // not one valid address (IsOneValidAddress).
    bool Execute() override;
    void Undo() override;
    void Accept(FilterCommandVisitor& visitor) const override;

private:
    DataLayer::BlockedAddressMapper& blocked_;
    EmailAddress address_;
    bool added_ = false;
};

} // namespace ApplyDaemon
