// What the processing of received messages reports while the lists' rules run over the inbox,
// called on the processing thread. The incoming mail manager's progress handler passes the
// processed messages on to the manager's signal; the other calls are there for sinks that show
// finer progress.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ApplyRulesProgressHandler {
public:
    virtual ~ApplyRulesProgressHandler() = default;

    // A stored message (by its uid) is about to be processed.
    virtual void OnProcessingMessage(const std::string& uid) = 0;
    // The message of the incoming account went through every list: the texts of the actions the
    // rules took, in order (none when no rule acted). Uids are unique per account only.
    virtual void OnMessageProcessed(std::int64_t accountId, const std::vector<std::string>& actions,
                                    const std::string& uid) = 0;
    // A list is about to apply its rules to the message.
    virtual void OnApplyingList(const std::string& uid) = 0;
};
