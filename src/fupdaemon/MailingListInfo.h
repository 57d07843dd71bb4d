// The follow-up run's view of a mailing list or autoresponder, computed once from the list
// record when the list's turn comes and read-only afterwards.
#pragma once

#include "fupdaemon/TargetListInfo.h"

#include "datalayer/CMailingList.h"
#include "engine/IncomingMailAccountInfo.h"

#include <memory>
#include <string>
#include <vector>

class MailingListInfo : public FupDaemon::TargetListInfo {
public:
    // Reads the list's follow-ups and saves its merge variables ("List-Name", "List-Usage" and
    // its custom fields on top of the calling thread's current ones, which stay as they were).
    MailingListInfo(const DataLayer::CMailingList& list,
                    ApplyDaemon::IIncomingMailAccountInfo& accountInfo);

    // The bare address of the list's incoming account when the list handles its bounces (they
    // come back there); "" otherwise.
    std::string GetListAddress() override;
    std::string GetListVariables() override;
    std::string GetListGuids() override;
    StringList GetOutAccountIds() override;
    std::vector<DataLayer::CFollowUpInMem> GetFollowUps() override;

private:
    std::string listAddress_;
    std::string listVariables_;
    std::string listGuid_;
    StringList outAccountIds_;
    std::vector<DataLayer::CFollowUpInMem> followUps_;
};

class MailingListInfoFactory : public FupDaemon::TargetListInfoFactory {
public:
    // The account info (the engine's incoming mail manager) must outlive the factory.
    explicit MailingListInfoFactory(ApplyDaemon::IIncomingMailAccountInfo& accountInfo);

    std::shared_ptr<FupDaemon::TargetListInfo> Create(const DataLayer::CMailingList& list) override;

private:
    ApplyDaemon::IIncomingMailAccountInfo& accountInfo_;
};
