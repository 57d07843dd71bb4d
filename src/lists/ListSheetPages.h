// Which pages a list's sheet shows, in which order, and the page object of each. A page of the
// plan whose class is not part of the program yet is left out of the sheet; each page joins by
// its case in CreateListPage.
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

// The page object for the list; null while the program has no page of that kind.
std::unique_ptr<CListPropertyPage> CreateListPage(ListPage page, const DataLayer::CMailingList& list,
                                                  bool isNew);

using ListPageFactory = std::function<std::unique_ptr<CListPropertyPage>(
    ListPage page, const DataLayer::CMailingList& list, bool isNew)>;
