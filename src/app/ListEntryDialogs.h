// The shell's list-entry service as the program provides it: the checked entry dialog of the list
// windows, titled and worded by the dialog id the page asks for.
#pragma once

#include "gui/services/ListEntryService.h"

class ListEntryDialogs : public IListEntryDialogs {
public:
    bool RunListEntryDialog(int dialogId, QWidget* parent, const std::string& separators,
                            Verifier& verifier, std::vector<std::string>& entries) override;
};
