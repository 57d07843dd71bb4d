// The Recipients dialog as its presenter sees it: a list of mailing lists with check boxes and
// four member filter rows. The dialog raises `initialised` once its controls exist and `ok` when
// the user presses OK; it closes with OK only through Accept.
#pragma once

#include "editors/RecipientModel.h"

#include <boost/signals2/signal.hpp>

#include <string>
#include <vector>

inline constexpr int kRecipientFilterRows = 4;

class IRecipientView {
public:
    using Notification = boost::signals2::signal<void()>;

    virtual ~IRecipientView() = default;
    // Inserts the name at the top, so the list shows the names in reverse order of the calls.
    virtual void AddMailingList(const std::string& name) = 0;
    // Ticks the first item of exactly that text; CZqkException (internal error) when none has it.
    virtual void CheckMailingList(const std::string& name) = 0;
    // Appended to each row's list; the first entry is selected.
    virtual void SetFilterFields(const std::vector<std::string>& names) = 0;
    virtual void SetFilterOperators(const std::vector<std::string>& names) = 0;
    // Top to bottom.
    virtual std::vector<std::string> GetCheckedMailingLists() = 0;
    // Always kRecipientFilterRows rows.
    virtual std::vector<FilterRow> GetFilters() = 0;
    // The first kRecipientFilterRows rows are shown; missing rows show the first entries and an
    // empty value.
    virtual void SetFilters(const std::vector<FilterRow>& rows) = 0;
    // True when the dialog ended with OK.
    virtual bool ShowModal() = 0;
    virtual void Accept() = 0;
    // "Select at least one item." at the list.
    virtual void ShowNoSelectionError() = 0;
    virtual void HideFilters() = 0;

    Notification initialised;
    Notification ok;
};
