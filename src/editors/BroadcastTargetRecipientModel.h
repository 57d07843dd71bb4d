// The Recipients dialog's model for a broadcast: a copy of the broadcast target (list GUIDs and
// member filter) translated to what the dialog shows, list names and filter rows of texts, and
// back. Lists are looked up in the mailing-list store, filter fields among the members table's
// standard and custom fields.
#pragma once

#include "deliverydaemon/BroadcastTarget.h"
#include "editors/RecipientModel.h"

namespace DataLayer {
class CMailingLists;
}

class BroadcastTargetRecipientModel : public IRecipientModel {
public:
    // The store is not owned and outlives the model.
    BroadcastTargetRecipientModel(const DeliveryDaemon::BroadcastTarget& target,
                                  const DataLayer::CMailingLists& lists);

    // Lists that are not deleted and can have members, in store order, under the store's lock.
    std::vector<std::string> GetMailingLists() override;
    std::vector<std::string> GetSelectedMailingLists() override;
    // Each name chooses the first live list of exactly that name; unknown names are skipped.
    void SetSelectedMailingLists(const std::vector<std::string>& names) override;
    // A new target (no lists, no conditions) offers the row that keeps the broadcast to active
    // members: without it a member who never confirmed a double opt-in would get it. A stored
    // target shows its own conditions.
    std::vector<FilterRow> GetFilters() override;
    // CZqkException (internal error) for an operator name that is not known.
    void SetFilters(const std::vector<FilterRow>& rows) override;
    std::vector<std::string> GetFilterFields() override;
    std::vector<std::string> GetFilterOperators() override;

    DeliveryDaemon::BroadcastTarget GetTarget() const { return target_; }

    static FilterRow ActiveMembersRow();

private:
    DeliveryDaemon::BroadcastTarget target_;
    const DataLayer::CMailingLists& lists_;
    bool isNew_;
};
