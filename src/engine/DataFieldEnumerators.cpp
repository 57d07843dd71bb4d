/*
 * Builds the lists of merge fields offered for a message, depending on whether it goes to members,
 * is a follow-up or is a reply. Fixed fields come from the tables below, while custom fields, form
 * parsing fields and tracking links are looked up or passed in at run time. The Make functions
 * build the specific enumerator and then append the common fields; the constructors of the
 * specific enumerators leave those out. The lists are filled during construction, so a tracking
 * link added later appears only in a newly made enumerator.
 */
#include "engine/DataFieldEnumerators.h"

#include "engine/TrackingLinkSource.h"

#include "datalayer/MergeVariables.h"

#include <cstdint>

namespace {

// Holds plain pointers to string literals, which last as long as the program, so the tables own
// nothing.
struct FieldText {
    const char* name;
    const char* description;
    std::int32_t category;
};

// Rows are added in table order. The name must be the merge variable's own name, since no separate
// insert text is given for these fields.
const FieldText commonFields[] = {
    {"First-Name", "Recipient's first name.", categoryRecipient},
    {"Last-Name", "Recipient's last name.", categoryRecipient},
    {"Name", "Recipient's full name.", categoryRecipient},
    {"Email", "Recipient's email address.", categoryRecipient},
    {"From-First-Name", "Sender's first name.", categorySender},
    {"From-Last-Name", "Sender's last name.", categorySender},
    {"From-Name", "Sender's full name.", categorySender},
    {"From-Email", "Sender's email address.", categorySender},
    {"Date", "The current date/time.", categoryMisc},
    {"Rand", "A random number.", categoryMisc},
    {"Rand1", "A random number.", categoryMisc},
    {"Rand2", "A random number.", categoryMisc},
    {"Rand3", "A random number.", categoryMisc},
};

// Offered for messages to members and for follow-ups, but not for replies.
const FieldText subscriptionFields[] = {
    {"Subscribe-Date", "The subscription date.", categorySubscription},
    {"Subscribe-Time", "The subscription time.", categorySubscription},
    {"Subscribe-All-Headers", "Full headers of subscribe email.", categorySubscription},
    {"Subscribe-Basic-Headers", "Basic headers of subscribe email.", categorySubscription},
    {"Subscribe-Received-Headers", "'Received' headers of subscribe email.", categorySubscription},
    {"List-Name", "The list name.", categorySubscription},
    {"List-Description", "The list description.", categorySubscription},
};

// Offered for replies only, as the other kinds answer no message.
const FieldText replyFields[] = {
    {"Original-Subject", "Subject of the message that is being replied to.",
     categoryOriginalMessage},
    {"Original-Header", "Header of the message that is being replied to.", categoryOriginalMessage},
    {"Original-Body", "Body of the message that is being replied to.", categoryOriginalMessage},
    {"Original-From-Email", "Email address of the sender of the message that is being replied to.",
     categoryOriginalMessage},
    {"Original-From-Name", "Full name of the sender of the message that is being replied to.",
     categoryOriginalMessage},
    {"Original-From-First-Name",
     "First name of the sender of the message that is being replied to.", categoryOriginalMessage},
    {"Original-From-Last-Name", "Last name of the sender of the message that is being replied to.",
     categoryOriginalMessage},
};

// Taking the array by reference lets the compiler deduce its length, so a row can be added to a
// table without updating a count.
template <std::size_t count>
void AddFields(CDataFieldsEnumerator& fields, const FieldText (&texts)[count])
{
    for (const FieldText& text : texts)
        fields.AddField(text.name, text.description, text.category);
}

// The name shown differs from the variable's: the insert text is what counts.
void AddTrackingLinkFields(CDataFieldsEnumerator& fields)
{
    for (const TrackingLink& link : LoadTrackingLinks()) {
        // For a link with the id "shop" the list shows "Tracking link: shop", while the inserted
        // placeholder is made from "LINK: shop".
        fields.AddField(DataField{"Tracking link: " + link.id,
                                  "Tracking link to this url:\n" + link.url,
                                  MakeVariablePlaceholder("LINK: " + link.id), categoryMisc});
    }
}

// All lists share the member store's custom-field columns; only a live list opens them.
std::vector<std::string>
CustomFieldsOfFirstLiveList(const std::vector<DataLayer::CMailingList>& lists)
{
    // Deleted lists are skipped before their members are touched, and the first live list answers
    // for all. With no live list there are no custom fields, yet the subscription fields are still
    // added.
    for (const DataLayer::CMailingList& list : lists) {
        if (!list.IsDeleted())
            return list.GetMembers().GetCustomFieldNames();
    }
    return {};
}

template <typename Enumerator, typename... Arguments>
std::shared_ptr<CDataFieldsEnumerator> WithCommonFields(const Arguments&... arguments)
{
    auto fields = std::make_shared<Enumerator>(arguments...);
    // Appended last, so the specific fields come first. The temporary enumerator loads the
    // tracking links again on each call.
    fields->Append(CCommonDataFieldsEnumerator());
    return fields;
}

} // namespace

CCommonDataFieldsEnumerator::CCommonDataFieldsEnumerator()
{
    AddFields(*this, commonFields);
    AddTrackingLinkFields(*this);
}

CMsgToMemberDataFieldsEnumerator::CMsgToMemberDataFieldsEnumerator(
    const std::vector<DataLayer::CMailingList>& lists)
    : CMsgToMemberDataFieldsEnumerator(CustomFieldsOfFirstLiveList(lists))
{
}

CMsgToMemberDataFieldsEnumerator::CMsgToMemberDataFieldsEnumerator(
    const std::vector<std::string>& customFieldNames)
{
    // Custom fields come before the subscription fields, and both share this constructor whether
    // the names were passed in or read from a list.
    AddNamedFields(customFieldNames, categoryRecipient);
    AddFields(*this, subscriptionFields);
}

// Adds nothing of its own: a follow-up offers the same fields as a message to members, for the
// custom field names it is given.
CFollowUpDataFieldsEnumerator::CFollowUpDataFieldsEnumerator(
    const std::vector<std::string>& customFieldNames)
    : CMsgToMemberDataFieldsEnumerator(customFieldNames)
{
}

CReplyDataFieldsEnumerator::CReplyDataFieldsEnumerator(
    const std::vector<std::string>& parseFieldNames)
{
    AddFields(*this, replyFields);
    // An empty list of names simply leaves the fields of the original message.
    AddNamedFields(parseFieldNames, categoryFormParsing);
}

std::shared_ptr<CDataFieldsEnumerator> MakeCommonDataFields()
{
    // Made directly, because WithCommonFields would append the common fields a second time.
    return std::make_shared<CCommonDataFieldsEnumerator>();
}

std::shared_ptr<CDataFieldsEnumerator>
MakeMsgToMemberDataFields(const std::vector<DataLayer::CMailingList>& lists)
{
    // The resulting order is custom fields, subscription fields, common fields and then tracking
    // links.
    return WithCommonFields<CMsgToMemberDataFieldsEnumerator>(lists);
}

std::shared_ptr<CDataFieldsEnumerator>
MakeFollowUpDataFields(const std::vector<std::string>& customFieldNames)
{
    return WithCommonFields<CFollowUpDataFieldsEnumerator>(customFieldNames);
}

std::shared_ptr<CDataFieldsEnumerator>
MakeReplyDataFields(const std::vector<std::string>& parseFieldNames)
{
    // Replies get the original message's fields, the form parsing fields and the common ones, but
    // no custom member fields.
    return WithCommonFields<CReplyDataFieldsEnumerator>(parseFieldNames);
}
