// What the other pages of a list's sheet use of its Mail page, whose class lives in a folder
// above this one: the Subscribe, Unsubscribe and Reply pages add the needs of their rules, and the
// form-parsing dialog reads the incoming account the page currently shows.
#pragma once

#include "editors/ListIncomingMailSettingsEditor.h"

#include <cstdint>

class IListMailSettings {
public:
    virtual void AddConstraint(ListIncomingMailSettingsEditor::Constraint& constraint) = 0;
    // The account chosen on the page, saved or not; -1 for none.
    virtual std::int64_t GetIncomingAccountId() const = 0;

protected:
    ~IListMailSettings() = default;
};
