// Which pages a list's sheet shows, in which order, and the page object of each. A page of the
// plan that has no maker is left out of the sheet. Pages of this folder join by their case in
// CreateListPage; pages of the folders above it join through a maker that the program registers
// at start-up with SetListPageMaker, before any sheet opens.
#pragma once

#include "datalayer/CMailingList.h"

#include <functional>
#include <memory>
#include <vector>

class CListPropertyPage;

enum class ListPage {
    general,
    subscribers,
    followUps,
    subscribe,
    unsubscribe,
    autoResponse,
    mail,
    customFields,
    reports,
};

struct ListPageSlot {
    ListPage page;
    const char* caption;
};

// General; Subscribers while the list keeps members; Follow-Up Messages, Subscribe and
// Unsubscribe for a mailing list or Reply for an autoresponder; Mail Settings, Custom Fields and
// Reports.
std::vector<ListPageSlot> ListSheetPlan(bool isAutoresponder, bool hasMembers);

// Builds the page for the list; `isNew` is the page's starting changed flag.
using ListPageMaker = std::function<std::unique_ptr<CListPropertyPage>(
    const DataLayer::CMailingList& list, bool isNew)>;

// The maker of the page kind, used by CreateListPage in place of a built-in page; an empty maker
// removes the registration. Called on the GUI thread only.
void SetListPageMaker(ListPage page, ListPageMaker maker);

// The page object for the list: the registered maker's, else this folder's own page; null while
// the program has no page of that kind.
std::unique_ptr<CListPropertyPage> CreateListPage(ListPage page, const DataLayer::CMailingList& list,
                                                  bool isNew);

using ListPageFactory = std::function<std::unique_ptr<CListPropertyPage>(
    ListPage page, const DataLayer::CMailingList& list, bool isNew)>;
