#include "lists/ActionRecorderImpl.h"

#include "engine/PtimeToCTime.h"
#include "utility/time/Clock.h"

void ActionRecorderImpl::MemberRemoved(const std::string& email)
{
    Append(email, DataLayer::CAction::typeUnsubscribe);
}

void ActionRecorderImpl::MemberAdded(const std::string& email)
{
    Append(email, DataLayer::CAction::typeManualAdd);
}

// A kill -9 leaves each record whole or absent; the member changes are stored already.
void ActionRecorderImpl::Append(const std::string& email, DataLayer::CAction::Type type)
{
    if (!log_)
        log_.emplace(list_.GetActions());
    log_->AppendWhole({email, PtimeToCTime(Clock::Instance().Now()), "Manual", type});
}
