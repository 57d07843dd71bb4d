// The three factories through which the follow-up run makes what it needs per list, so that the
// run itself knows no concrete schedule, sender or list type.
#pragma once

#include "fupdaemon/FupDispatcher.h"
#include "fupdaemon/FupSender.h"
#include "fupdaemon/TargetListInfo.h"

#include <memory>

namespace FupDaemon {

class FupDispatcherFactory {
public:
    virtual ~FupDispatcherFactory() = default;
    virtual std::shared_ptr<FupDispatcher> Create(TargetListInfo& list) = 0;
};

class FupSenderFactory {
public:
    virtual ~FupSenderFactory() = default;
    virtual std::shared_ptr<FupSender> Create(const std::shared_ptr<TargetListInfo>& list) = 0;
};

// Each list's dispatcher is a schedule over a copy of its follow-ups.
class ScheduleBasedFupDispatcherFactory : public FupDispatcherFactory {
public:
    std::shared_ptr<FupDispatcher> Create(TargetListInfo& list) override;
};

} // namespace FupDaemon
