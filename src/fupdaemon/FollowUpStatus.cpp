/*
 * Keeps one shared text, built at the first call.
 */
#include "fupdaemon/FollowUpStatus.h"

namespace FupDaemon {

const std::string& NoneFollowUpText()
{
    static const std::string text = "(none)";
    return text;
}

} // namespace FupDaemon
