// The three filters of a report over a list's action log, as the dialogs that choose them set
// them: the e-mail address, the source and the type of each entry. Each filter is a text that is
// matched exactly or, with `regex`, searched as a regular expression; an empty text passes every
// entry.
#pragma once

#include <string>

namespace DataLayer {

class IActionReportFilters {
public:
    virtual void SetEmailFilter(const std::string& text, bool regex) = 0;
    virtual void SetSourceFilter(const std::string& text, bool regex) = 0;
    virtual void SetTypeFilter(const std::string& text, bool regex) = 0;

protected:
    ~IActionReportFilters() = default;
};

} // namespace DataLayer
