// The confirmation requests of a double opt-in import: the addresses queued while importing, and
// one opt-in confirmation job per address composed through the messenger once the members are
// stored. Reaches the stores through the engine registry only when it sends.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CMessageInMem.h"
#include "engine/EngineRegistry.h"

#include <string>
#include <vector>

class OptInConfirmationSender {
public:
    OptInConfirmationSender(EngineRegistry& registry, DataLayer::CMailingList list);

    void AddRecipient(const std::string& address) { recipients_.push_back(address); }
    bool HasRecipients() const { return !recipients_.empty(); }
    std::size_t RecipientCount() const { return recipients_.size(); }
    // Drops the addresses queued after the first `count`.
    void KeepFirstRecipients(std::size_t count)
    {
        if (count < recipients_.size())
            recipients_.resize(count);
    }
    void SetMessage(const DataLayer::CMessageInMem& message) { message_ = message; }
    // Composes every queued confirmation as the job "Opt-in confirmation" from the list's own
    // address and commits them together; the queue is empty afterwards. Runs on a worker.
    void SendAll();

private:
    EngineRegistry& registry_;
    DataLayer::CMailingList list_;
    DataLayer::CMessageInMem message_;
    std::vector<std::string> recipients_;
};
