// Turns each filter command into one sentence of what was done ("ann@example.com added to
// \"Gardening\".") and hands it to a sink. When a message is committed, the rule filter runs one
// logger that writes the sentences to the log file and one that collects them for the engine,
// which shows them as the actions taken for the message. A sentence has no line end.
#pragma once

#include "applydaemon/FilterCommand.h"

#include "datalayer/CMailingList.h"

#include <functional>
#include <string>

namespace ApplyDaemon {

class ActionLogger : public FilterCommandVisitor {
public:
    using Sink = std::function<void(const std::string& sentence)>;

    explicit ActionLogger(Sink sink);

    // The log-file sink: the sentence as one info line.
    static void WriteToLog(const std::string& sentence);

    void Visit(const BlockAddressCommand& command) override;
    void Visit(const ChangeMemberModeCommand& command) override;
    void Visit(const SubscribeCommand& command) override;
    void Visit(const UnsubscribeCommand& command) override;
    void Visit(const SendMessageCommand& command) override;
    void Visit(const ReplyCommand& command) override;
    void Visit(const ForwardMessageCommand& command) override;
    void Visit(const EmitMessageCommand& command) override;

    // Under the lists' lock: the name of the live list with the GUID; "" when it has gone.
    static std::string GetTargetListName(const DataLayer::CMailingLists& lists,
                                         const std::string& guid);

private:
    void Emit(const char* format, const std::string& first);
    void Emit(const char* format, const std::string& first, const std::string& second);

    Sink sink_;
};

} // namespace ApplyDaemon
