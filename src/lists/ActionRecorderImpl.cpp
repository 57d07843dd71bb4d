#include "lists/ActionRecorderImpl.h"

#include "engine/PtimeToCTime.h"
#include "utility/time/Clock.h"

namespace {

// About a megabyte of records per write.
constexpr std::size_t kActionsPerWrite = 2048;

} // namespace

void ActionRecorderImpl::MemberRemoved(const std::string& email)
{
    Append(email, DataLayer::CAction::typeUnsubscribe);
}

void ActionRecorderImpl::MemberAdded(const std::string& email)
{
    Append(email, DataLayer::CAction::typeManualAdd);
}

void ActionRecorderImpl::Append(const std::string& email, DataLayer::CAction::Type type)
{
    if (!time_)
        time_ = PtimeToCTime(Clock::Instance().Now());
    pending_.push_back({email, *time_, "Manual", type});
    if (pending_.size() >= kActionsPerWrite)
        Flush();
}

// A kill -9 leaves the records of each write whole up to where it cut; the member changes are
// stored already.
void ActionRecorderImpl::Flush()
{
    if (pending_.empty())
        return;
    if (!log_)
        log_.emplace(list_.GetActions());
    log_->AppendWholeMany(pending_);
    pending_.clear();
}
