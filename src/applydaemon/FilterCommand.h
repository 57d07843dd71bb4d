// Every effect a rule has on stored data or on outgoing mail is a filter command: it carries out
// its action when asked (Execute, at once when the rule makes it), can reverse it (Undo, when the
// processing of the message breaks off), describes itself to a visitor (the action log) and may
// make an earlier command superfluous (IsSameAs). The rule filter keeps the commands whose
// Execute answered true, reports them when the message is committed, and undoes them, last
// first, when it is discarded. Undo runs at most once, after Execute.
#pragma once

namespace ApplyDaemon {

class FilterCommandVisitor;

class FilterCommand {
public:
    FilterCommand() = default;
    FilterCommand(const FilterCommand&) = delete;
    FilterCommand& operator=(const FilterCommand&) = delete;
    virtual ~FilterCommand() = default;

    // True when the command took effect and is to be kept.
    virtual bool Execute() = 0;
    virtual void Undo() = 0;
    virtual void Accept(FilterCommandVisitor& visitor) const = 0;
    // True when `later` makes this command superfluous in the report.
    virtual bool IsSameAs(const FilterCommand& later) const;
};

class BlockAddressCommand;
class ChangeMemberModeCommand;
class SubscribeCommand;
class UnsubscribeCommand;
class SendMessageCommand;
class ReplyCommand;
class ForwardMessageCommand;
class EmitMessageCommand;

// One Visit per command class; each command's Accept calls the one of its own class.
class FilterCommandVisitor {
public:
    virtual ~FilterCommandVisitor() = default;

    virtual void Visit(const BlockAddressCommand& command) = 0;
    virtual void Visit(const ChangeMemberModeCommand& command) = 0;
    virtual void Visit(const SubscribeCommand& command) = 0;
    virtual void Visit(const UnsubscribeCommand& command) = 0;
    virtual void Visit(const SendMessageCommand& command) = 0;
    virtual void Visit(const ReplyCommand& command) = 0;
    virtual void Visit(const ForwardMessageCommand& command) = 0;
    virtual void Visit(const EmitMessageCommand& command) = 0;
};

} // namespace ApplyDaemon
