/*
 * Builds one sentence per visited command by filling a template with the command's values, and
 * hands it to the sink. Most Visit overloads go through Emit, which does the formatting and calls
 * sink_; the text of an EmitMessageCommand is passed on unformatted. For subscribing and
 * unsubscribing, the list's name is looked up by GUID at the time of the visit.
 */
#include "applydaemon/ActionLogger.h"

#include "applydaemon/BlockAddressCommand.h"
#include "applydaemon/ChangeMemberModeCommand.h"
#include "applydaemon/EmitMessageCommand.h"
#include "applydaemon/ForwardMessageCommand.h"
#include "applydaemon/ReplyCommand.h"
#include "applydaemon/SendMessageCommand.h"
#include "applydaemon/SubscribeCommand.h"
#include "applydaemon/UnsubscribeCommand.h"

#include "utility/log/Log.h"

#include <boost/format.hpp>

#include <utility>

namespace ApplyDaemon {

ActionLogger::ActionLogger(Sink sink) : sink_(std::move(sink)) {}

void ActionLogger::WriteToLog(const std::string& sentence)
{
    // The sentence is an argument and not the format, so a "%" in an address or subject is printed
    // as it stands.
    WriteLog(LogLevel::Info, "%s\n", sentence.c_str());
}

void ActionLogger::Visit(const BlockAddressCommand& command)
{
    Emit("%1% added to the list of blocked addresses.", command.GetAddress().Format());
}

void ActionLogger::Visit(const ChangeMemberModeCommand& command)
{
    Emit(command.MakesActive() ? "%1% is active and will receive emails."
                               : "%1% is inactive and won't receive emails.",
         command.GetAddress().Format());
}

void ActionLogger::Visit(const SubscribeCommand& command)
{
    Emit("%1% added to \"%2%\".", command.GetAddress().Format(),
         GetTargetListName(command.GetMailingLists(), command.GetTargetGuid()));
}

void ActionLogger::Visit(const UnsubscribeCommand& command)
{
    Emit("%1% removed from \"%2%\".", command.GetAddress(),
         GetTargetListName(command.GetMailingLists(), command.GetTargetGuid()));
}

void ActionLogger::Visit(const SendMessageCommand& command)
{
    Emit("Queued for delivery message \"%1%\".", command.GetSubject());
}

void ActionLogger::Visit(const ReplyCommand& command)
{
    Emit("Replying with message \"%1%\".", command.GetReplySubject());
}

void ActionLogger::Visit(const ForwardMessageCommand& command)
{
    Emit("Forwarding message \"%1%\".", command.GetSubject());
}

void ActionLogger::Visit(const EmitMessageCommand& command)
{
    // Going through Emit would make boost::format read a "%" in the text as a placeholder.
    sink_(command.GetText());
}

std::string ActionLogger::GetTargetListName(const DataLayer::CMailingLists& lists,
                                            const std::string& guid)
{
    std::string name;
    // The name is copied out inside the callback; if that is never run, name stays empty and a
    // subscription reads: added to "".
    WithTargetList(lists, guid, [&name](DataLayer::CMailingList& list) {
        name = list.GetField1();
        return true;
    });
    return name;
}

void ActionLogger::Emit(const char* format, const std::string& first)
{
    // The template must use %1% alone: by default boost::format throws when arguments and
    // placeholders differ in number.
    sink_((boost::format(format) % first).str());
}

void ActionLogger::Emit(const char* format, const std::string& first, const std::string& second)
{
    sink_((boost::format(format) % first % second).str());
}

} // namespace ApplyDaemon
