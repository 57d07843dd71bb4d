#include "lists/ListSheetPages.h"

#include "engine/EngineRegistry.h"
#include "lists/CListCustomFieldsProp.h"
#include "lists/CListFollowUpsProp.h"
#include "lists/CListGeneralProp.h"
#include "lists/CListMembersProp2.h"
#include "lists/CListRulePage.h"

#include <map>

namespace {

std::map<ListPage, ListPageMaker>& RegisteredListPageMakers()
{
    static std::map<ListPage, ListPageMaker> makers;
    return makers;
}

} // namespace

std::vector<ListPageSlot> ListSheetPlan(bool isAutoresponder, bool hasMembers)
{
    std::vector<ListPageSlot> plan{{ListPage::general, "General"}};
    if (hasMembers)
        plan.push_back({ListPage::subscribers, "Subscribers"});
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

void SetListPageMaker(ListPage page, ListPageMaker maker)
{
    if (maker)
        RegisteredListPageMakers()[page] = std::move(maker);
    else
        RegisteredListPageMakers().erase(page);
}

std::unique_ptr<CListPropertyPage> CreateListPage(ListPage page, const DataLayer::CMailingList& list,
                                                  bool isNew)
{
    const auto& makers = RegisteredListPageMakers();
    if (const auto registered = makers.find(page); registered != makers.end())
        return registered->second(list, isNew);
    switch (page) {
    case ListPage::general:
        return std::make_unique<CListGeneralProp>(list, isNew);
    case ListPage::subscribers: {
        EngineRegistry& registry = EngineRegistry::Instance();
        return std::make_unique<CListMembersProp2>(list, registry,
                                                   SubscribersPageServices::Defaults(registry));
    }
    case ListPage::subscribe:
        return std::make_unique<CListAddLeadProp>(list, isNew);
    case ListPage::unsubscribe:
        return std::make_unique<CListLeadRemovalProp>(list, isNew);
    case ListPage::autoResponse:
        return std::make_unique<CListAutoReplyProp>(list, isNew);
    case ListPage::followUps:
        return std::make_unique<CListFollowUpsProp>(list);
    case ListPage::customFields:
        return std::make_unique<CListCustomFieldsProp>(list, isNew);
    // Pages of the folders above join through SetListPageMaker.
    case ListPage::mail:
    case ListPage::reports:
        break;
    }
    return nullptr;
}
