// The base of the commands that change the members of one list (subscribe, unsubscribe, member
// mode). A command keeps the target list's GUID and a handle on the list collection, not the
// list record: the list is looked up again, under the collection's lock, each time the command
// runs, so a list deleted meanwhile is noticed. The lock is held for the whole step, so list
// pages, imports and rule sets that edit lists under it wait.
#pragma once

#include "applydaemon/FilterCommand.h"

#include "datalayer/CMailingList.h"

#include <functional>
#include <string>

namespace ApplyDaemon {

// Under the lists' lock: false when no live list has the GUID, else the step's answer.
bool WithTargetList(const DataLayer::CMailingLists& lists, const std::string& guid,
                    const std::function<bool(DataLayer::CMailingList&)>& step);

// `Command` supplies ExecuteStep(list) -> bool and UndoStep(list).
template <typename Command> class FilterCommandImp : public FilterCommand {
public:
    bool Execute() override
    {
        return WithTargetList(lists_, targetGuid_, [this](DataLayer::CMailingList& list) {
            return static_cast<Command*>(this)->ExecuteStep(list);
        });
    }
    // Does nothing when the list has gone.
    void Undo() override
    {
        WithTargetList(lists_, targetGuid_, [this](DataLayer::CMailingList& list) {
            static_cast<Command*>(this)->UndoStep(list);
            return true;
        });
    }
    void Accept(FilterCommandVisitor& visitor) const override
    {
        visitor.Visit(static_cast<const Command&>(*this));
    }

    const std::string& GetTargetGuid() const { return targetGuid_; }
    const DataLayer::CMailingLists& GetMailingLists() const { return lists_; }

protected:
    explicit FilterCommandImp(const DataLayer::CMailingList& target)
        : targetGuid_(target.GetGuid()), lists_(target.GetMailingLists())
    {
    }

private:
    std::string targetGuid_;
    DataLayer::CMailingLists lists_;
};

} // namespace ApplyDaemon
