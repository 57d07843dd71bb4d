// The stores the rule filter runs on, as the engine registry opens them in this test process's
// data folder (LISTS.CST with the built-in rule sets, members.db3, blocked.db3, banned.db3,
// messages.db3, SMI.DAT) and a messenger that records what it is asked to send.
#pragma once

#include "applydaemon/BuiltInRules.h"
#include "applydaemon/DefaultConfirmation.h"
#include "applydaemon/Filter.h"
#include "engine/UnsubscribeNotification.h"

#include "CommandFixture.h"

#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "datalayer/MergeVariables.h"
#include "engine/EngineRegistry.h"
#include "engine/IncomingMailAccountInfo.h"
#include "memberdaemon/BannedContentStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace filtertest {

using applytest::MessengerCall;

// Keeps the messages handed over, beside what the recording messenger notes.
class Messenger : public applytest::RecordingMessenger {
public:
    // Copies, in the order of the ForwardMessage calls alone, so an index here need not match one
    // in `calls`. Clearing `calls` doesn't clear them either.
    std::vector<CMessage> forwarded;
    // Holds the template's message as it was passed in; the incoming message that the reply
    // answers is not kept here.
    std::vector<CMessage> replyTemplates;

    // Copies the message first and then passes all arguments on unchanged. Without the call to the
    // base class, forwards would be missing from `calls` and from Operations().
    void ForwardMessage(const CMessage& message, const DataLayer::CMailingList& list,
                        bool toActive, bool toInactive,
                        const std::vector<std::string>& addressLines,
                        const std::string& returnPath) override
    {
        forwarded.push_back(message);
        RecordingMessenger::ForwardMessage(message, list, toActive, toInactive, addressLines,
                                           returnPath);
    }
    // Works like ForwardMessage, but keeps the template rather than the incoming message.
    void Reply(const CMessage& incoming, const DataLayer::CMessageInMem& messageTemplate,
               const DataLayer::CMailingList& list, const std::string& recipient,
               const std::string& returnPath, const std::string& variables) override
    {
        replyTemplates.push_back(messageTemplate.GetMessage());
        RecordingMessenger::Reply(incoming, messageTemplate, list, recipient, returnPath,
                                  variables);
    }

    // Reduces the recorded calls to their names in call order, so a test can compare a whole
    // sequence at once: a send followed by a reply gives {"SendMessage", "Reply"}.
    std::vector<std::string> Operations() const
    {
        std::vector<std::string> operations;
        for (const MessengerCall& call : calls)
            operations.push_back(call.operation);
        return operations;
    }
};

// Answers account lookups from a map that the tests fill directly. An id that isn't in the map
// gives an empty string.
class AccountInfo : public ApplyDaemon::IIncomingMailAccountInfo {
public:
    std::map<std::int64_t, std::string> addresses;

    std::string GetAccountAddress(std::int64_t accountId) override
    {
        // Uses find because operator[] would add an empty entry for each unknown id asked for.
        auto found = addresses.find(accountId);
        return found == addresses.end() ? std::string() : found->second;
    }
};

// Brings up a filter over the registry's stores. The stores belong to one registry instance and
// outlive a single test, while the messenger, the accounts and the filter are new for each one.
class FilterFixture : public testing::Test, public applytest::ListHelpers {
protected:
    EngineRegistry& registry_ = EngineRegistry::Instance();
    DataLayer::CMailingLists& lists_ = registry_.GetMailingLists();
    DataLayer::BlockedAddressMapper& blocked_ = registry_.GetBlockedAddresses();
    BannedContentStore& banned_ = registry_.GetBannedContent();
    UnsubscribeNotification unsubscribed_;
    Messenger messenger_;
    AccountInfo accounts_;
    // Must stay below the members passed to it: they are initialised in the order of declaration,
    // and this one needs them all.
    ApplyDaemon::Filter filter_{accounts_, lists_, messenger_, blocked_, banned_, unsubscribed_};

    // Runs after the constructors, so a list that a derived fixture creates as a member already
    // exists here. Blocked addresses, banned words and variables are emptied because a leftover
    // from another test could change which rules run or what they report; mailing lists are not
    // removed.
    void SetUp() override
    {
        ASSERT_TRUE(ApplyDaemon::InstallBuiltInRuleSets());
        ClearVariables();
        blocked_.RemoveMany(blocked_.GetAll());
        banned_.SaveAll({});
    }
    void TearDown() override
    {
        // The installed rule sets are global, so they are taken out again after each test.
        DataLayer::SetBuiltInRuleSets(nullptr);
        // Removing a file that isn't there is no error for std::filesystem::remove, so tests that
        // never create it need no special case.
        std::filesystem::remove(ApplyDaemon::GetDefaultConfirmationPath());
    }

    DataLayer::CMailingList NewList(const std::string& name,
                                    int kind = DataLayer::kindMailingList)
    {
        DataLayer::CMailingList list = lists_.GetAt(DataLayer::CreateMailingList(lists_, kind));
        list.SetName(name);
        return list;
    }

    // A list without any rule.
    DataLayer::CMailingList NewBareList(const std::string& name)
    {
        DataLayer::CMailingList list = NewList(name);
        // A new list may start with rules of its own; a test that counts on only its own rules
        // running needs them gone.
        list.GetRules().DeleteAll([] {});
        return list;
    }

    // A rule named so, without conditions or actions.
    static DataLayer::CRuleInMem Rule(const std::string& name)
    {
        DataLayer::CRuleInMem rule;
        rule.SetName(name);
        return rule;
    }

    // A received message; `extraHeader` lines end in "\n".
    static CMessage MakeMessage(const std::string& from, const std::string& subject,
                                const std::string& body = "Hello\n",
                                const std::string& extraHeader = "")
    {
        CMessage message;
        // The "\n" after `extraHeader` makes the blank line that ends the header. With "X-Loop:
        // x\n" the text runs "Subject: Hi\nX-Loop: x\n\nHello\n"; without its own line end, the
        // extra line would use up that "\n" and the body would be read as part of the header.
        message.Parse("From: " + from + "\nTo: list@example.org\nSubject: " + subject + "\n" +
                      extraHeader + "\n" + body);
        return message;
    }
};

} // namespace filtertest
