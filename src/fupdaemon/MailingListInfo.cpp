/*
 * Takes what the run needs out of a list record once, in the constructor; the getters then return
 * copies of the stored values, so a caller may change its result without altering the view.
 */
#include "fupdaemon/MailingListInfo.h"

#include "applydaemon/MailingListAddress.h"
#include "datalayer/MergeVariableArchive.h"
#include "deliverydaemon/VariableScope.h"
#include "engine/DataFieldValues.h"

namespace {

std::string ListVariablesOf(const DataLayer::CMailingList& list)
{
    // The result is built before `saved` leaves scope, so it still holds the list's variables when
    // the calling thread's own come back.
    SavedVariables saved;
    SetListVariables(list);
    return SaveVariables();
}

} // namespace

MailingListInfo::MailingListInfo(const DataLayer::CMailingList& list,
                                 ApplyDaemon::IIncomingMailAccountInfo& accountInfo)
    : listAddress_(ApplyDaemon::GetMailingListAddress(accountInfo, list).GetAddress()),
      listVariables_(ListVariablesOf(list)), listGuid_(list.GetGuid()),
      outAccountIds_(list.GetOutgoingAccountIds(), StringList::kUserSeparators)
{
    DataLayer::LoadFollowUpsInMem(followUps_, list.GetFollowUps());
}

std::string MailingListInfo::GetListAddress()
{
    return listAddress_;
}

std::string MailingListInfo::GetListVariables()
{
    return listVariables_;
}

std::string MailingListInfo::GetListGuids()
{
    return listGuid_;
}

StringList MailingListInfo::GetOutAccountIds()
{
    return outAccountIds_;
}

std::vector<DataLayer::CFollowUpInMem> MailingListInfo::GetFollowUps()
{
    return followUps_;
}

MailingListInfoFactory::MailingListInfoFactory(ApplyDaemon::IIncomingMailAccountInfo& accountInfo)
    : accountInfo_(accountInfo)
{
}

std::shared_ptr<FupDaemon::TargetListInfo>
MailingListInfoFactory::Create(const DataLayer::CMailingList& list)
{
    // The account info is used only while the view is being built; the view keeps no reference to
    // it.
    return std::make_shared<MailingListInfo>(list, accountInfo_);
}
