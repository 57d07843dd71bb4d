// The merge fields of each kind of message, and the factories that the user interface asks for
// them. A factory's list is the fields particular to the kind (custom or parse fields and the
// kind's own fields), then the common fields: recipient, sender, miscellaneous, and one field per
// click-tracking link (TrackingLinkSource.h). Each list is read once, when it is built.
#pragma once

#include "engine/DataFieldsEnumerator.h"

#include "datalayer/CMailingList.h"

#include <memory>
#include <string>
#include <vector>

// The recipient's and sender's names and addresses, the date, random numbers, then the tracking
// links.
class CCommonDataFieldsEnumerator : public CDataFieldsEnumerator {
public:
    CCommonDataFieldsEnumerator();
};

// A message to the members of lists: their custom fields, then the subscription fields.
class CMsgToMemberDataFieldsEnumerator : public CDataFieldsEnumerator {
public:
    // The custom fields of the first list that is not deleted; later lists are not looked at.
    // Errors of the list or member stores propagate.
    explicit CMsgToMemberDataFieldsEnumerator(const std::vector<DataLayer::CMailingList>& lists);
    explicit CMsgToMemberDataFieldsEnumerator(const std::vector<std::string>& customFieldNames);
};

// A follow-up: the fields of a message to members, from the custom-field names.
class CFollowUpDataFieldsEnumerator : public CMsgToMemberDataFieldsEnumerator {
public:
    explicit CFollowUpDataFieldsEnumerator(const std::vector<std::string>& customFieldNames);
};

// A reply to a received message: the original message's fields, then the parse fields.
class CReplyDataFieldsEnumerator : public CDataFieldsEnumerator {
public:
    explicit CReplyDataFieldsEnumerator(const std::vector<std::string>& parseFieldNames);
};

std::shared_ptr<CDataFieldsEnumerator> MakeCommonDataFields();
std::shared_ptr<CDataFieldsEnumerator>
MakeMsgToMemberDataFields(const std::vector<DataLayer::CMailingList>& lists);
std::shared_ptr<CDataFieldsEnumerator>
MakeFollowUpDataFields(const std::vector<std::string>& customFieldNames);
std::shared_ptr<CDataFieldsEnumerator>
MakeReplyDataFields(const std::vector<std::string>& parseFieldNames);
