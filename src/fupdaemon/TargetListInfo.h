// What the follow-up run needs to know of one list, taken once when the list's turn comes: where
// its follow-ups are sent from and with which merge variables, accounts and follow-ups. The run
// sees lists only through this view, so it can be driven by lists of any kind.
#pragma once

#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "utility/text/StringList.h"

#include <memory>
#include <string>
#include <vector>

namespace FupDaemon {

class TargetListInfo {
public:
    virtual ~TargetListInfo() = default;

    // The return path of the list's follow-ups; "" when it has none.
    virtual std::string GetListAddress() = 0;
    // The list's merge variables as saved text.
    virtual std::string GetListVariables() = 0;
    // The list's GUID text.
    virtual std::string GetListGuids() = 0;
    virtual StringList GetOutAccountIds() = 0;
    // The live follow-ups in order.
    virtual std::vector<DataLayer::CFollowUpInMem> GetFollowUps() = 0;
};

class TargetListInfoFactory {
public:
    virtual ~TargetListInfoFactory() = default;

    // Called while the list collection is locked.
    virtual std::shared_ptr<TargetListInfo> Create(const DataLayer::CMailingList& list) = 0;
};

} // namespace FupDaemon
