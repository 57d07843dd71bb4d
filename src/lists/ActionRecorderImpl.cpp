#include "lists/ActionRecorderImpl.h"

#include "applydaemon/ListActionLog.h"

void ActionRecorderImpl::MemberRemoved(const std::string& email)
{
    ApplyDaemon::AppendActionRecord(list_, email, "Manual", DataLayer::CAction::typeUnsubscribe);
}

void ActionRecorderImpl::MemberAdded(const std::string& email)
{
    ApplyDaemon::AppendActionRecord(list_, email, "Manual", DataLayer::CAction::typeManualAdd);
}
