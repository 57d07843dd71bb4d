// Real stores for the tests of the filter commands: LISTS.CST with members.db3 beside it,
// messages.db3 and blocked.db3 in a scratch folder, and a messenger that records what it is
// asked to send.
#pragma once

#include "applydaemon/IMessenger.h"

#include "ListHelpers.h"

#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "datalayer/MergeVariables.h"
#include "engine/TemplateRepository.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "memberdaemon/DataChangeSignals.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace applytest {

// One call of the messenger, with the arguments that tell calls apart.
struct MessengerCall {
    // The name of the messenger method that was called, such as "Reply".
    std::string operation;
    std::string subject;  // of the template or message handed over
    std::string listGuid; // "" for a redirect
    bool toActive = false;
    bool toInactive = false;
    // For a "Reply" this holds one entry, the subject of the incoming message, since that call has
    // no address lines of its own.
    std::vector<std::string> addressLines;
    std::string recipient;
    std::string returnPath;
    std::string jobName;
    std::string variables;
};

// Stands in for the real messenger: it sends nothing and keeps the calls in the order they were
// made, for a test to compare afterwards.
class RecordingMessenger : public ApplyDaemon::IMessenger {
public:
    std::vector<MessengerCall> calls;
    // Counts Commit and CommitWithProgress together, so a test cannot tell from it which of the
    // two was used.
    int commits = 0;
    // Discarding only raises this count. The recorded calls stay in place, so a test can still see
    // what was queued before.
    int discards = 0;

    // The account ids are not recorded, so a test cannot check them through `calls`.
    void SendMessage(const DataLayer::CMessageInMem& messageTemplate,
                     const DataLayer::CMailingList& list, bool toActive, bool toInactive,
                     const StringList& /*accountIds*/, const std::vector<std::string>& addressLines,
                     const std::string& returnPath, const std::string& jobName,
                     const std::string& variables) override
    {
        // The values are matched to MessengerCall by position. A field added or moved there has to
        // be followed in all four methods, as two neighbouring strings swapped by mistake would
        // still compile.
        calls.push_back({"SendMessage", messageTemplate.GetMessage().GetSubject(), list.GetGuid(),
                         toActive, toInactive, addressLines, "", returnPath, jobName, variables});
    }
    void Reply(const CMessage& incoming, const DataLayer::CMessageInMem& messageTemplate,
               const DataLayer::CMailingList& list, const std::string& recipient,
               const std::string& returnPath, const std::string& variables) override
    {
        calls.push_back({"Reply",
                         messageTemplate.GetMessage().GetSubject(),
                         list.GetGuid(),
                         false,
                         false,
                         {incoming.GetSubject()},
                         recipient,
                         returnPath,
                         "",
                         variables});
    }
    // No list is involved in a redirect, so the list GUID stays empty and the subject is that of
    // the incoming message.
    void RedirectMessage(const CMessage& incoming, const std::string& recipient,
                         const StringList& /*accountIds*/, const std::string& returnPath) override
    {
        calls.push_back({"RedirectMessage",
                         incoming.GetSubject(),
                         "",
                         false,
                         false,
                         {},
                         recipient,
                         returnPath,
                         "",
                         ""});
    }
    void ForwardMessage(const CMessage& message, const DataLayer::CMailingList& list, bool toActive,
                        bool toInactive, const std::vector<std::string>& addressLines,
                        const std::string& returnPath) override
    {
        calls.push_back({"ForwardMessage", message.GetSubject(), list.GetGuid(), toActive,
                         toInactive, addressLines, "", returnPath, "", ""});
    }
    // The progress callback is ignored and never called.
    void CommitWithProgress(const Progress& /*progress*/) override { ++commits; }
    void Commit() override { ++commits; }
    void Discard() override { ++discards; }
};

// GoogleTest builds a new fixture object for each test, so every test gets its own stores and a
// messenger without recorded calls.
class CommandFixture : public testing::Test, public ListHelpers {
protected:
    // The order of the members matters. The folder comes first because the stores build their
    // paths from it, and lists_ follows templates_ and signals_ because it is given their
    // addresses; destruction in reverse order ends lists_ before them.
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("commands");
    TemplateRepository templates_{folder_ / "messages.db3"};
    DataChangeSignals signals_;
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, &signals_};
    DataLayer::BlockedAddressMapper blocked_{folder_ / "blocked.db3", nullptr};
    RecordingMessenger messenger_;

    // Clears the variables before the test body runs, so that a result does not depend on values
    // set earlier.
    CommandFixture() { ClearVariables(); }

    DataLayer::CMailingList NewList(const std::string& name)
    {
        // CreateMailingList gives the index of the new list, which GetAt turns into the object
        // returned here. The list is of the mailing list kind, not an autoresponder.
        DataLayer::CMailingList list =
            lists_.GetAt(DataLayer::CreateMailingList(lists_, DataLayer::kindMailingList));
        list.SetName(name);
        return list;
    }
};

} // namespace applytest
