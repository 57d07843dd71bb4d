/*
 * Turns two facts about a list, autoresponder or not and with or without members, into the ordered
 * plan of its sheet, and makes the page object for one entry of that plan. The two halves share
 * only the ListPage value, so the plan may name a page for which CreateListPage returns null.
 */
#include "lists/ListSheetPages.h"

#include "engine/EngineRegistry.h"
#include "lists/CListGeneralProp.h"
#include "lists/CListMembersProp2.h"

std::vector<ListPageSlot> ListSheetPlan(bool isAutoresponder, bool hasMembers)
{
    std::vector<ListPageSlot> plan{{ListPage::general, "General"}};
    if (hasMembers)
        plan.push_back({ListPage::subscribers, "Subscribers"});
    // The two kinds exclude each other here. An autoresponder without members gets five entries,
    // General, Reply, Mail Settings, Custom Fields and Reports; a mailing list with members gets
    // eight.
    if (isAutoresponder) {
        plan.push_back({ListPage::autoResponse, "Reply"});
    } else {
        plan.push_back({ListPage::followUps, "Follow-Up Messages"});
        plan.push_back({ListPage::subscribe, "Subscribe"});
        plan.push_back({ListPage::unsubscribe, "Unsubscribe"});
    }
    plan.push_back({ListPage::mail, "Mail Settings"});
    plan.push_back({ListPage::customFields, "Custom Fields"});
    plan.push_back({ListPage::reports, "Reports"});
    return plan;
}

std::unique_ptr<CListPropertyPage> CreateListPage(ListPage page, const DataLayer::CMailingList& list,
                                                  bool isNew)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // ListPage value without a case.
    switch (page) {
    case ListPage::general:
        return std::make_unique<CListGeneralProp>(list, isNew);
    case ListPage::subscribers: {
        EngineRegistry& registry = EngineRegistry::Instance();
        return std::make_unique<CListMembersProp2>(list, registry,
                                                   SubscribersPageServices::Defaults(registry));
    }
    // The further pages join here as they are written.
    case ListPage::followUps:
    case ListPage::subscribe:
    case ListPage::unsubscribe:
    case ListPage::autoResponse:
    case ListPage::mail:
    case ListPage::customFields:
    case ListPage::reports:
        break;
    }
    return nullptr;
}
