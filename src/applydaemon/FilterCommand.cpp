/*
 * Supplies the default by which no later command supersedes an earlier one.
 */
#include "applydaemon/FilterCommand.h"

namespace ApplyDaemon {

bool FilterCommand::IsSameAs(const FilterCommand& /*later*/) const
{
    return false;
}

} // namespace ApplyDaemon
