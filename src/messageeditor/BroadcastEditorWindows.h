// The shell's message-editor service: new broadcast editor windows on the one broadcast host,
// whose delivery options, return paths and scheduling are the engine's.
#pragma once

#include "gui/services/ApplicationServices.h"

#include <functional>
#include <memory>

class BroadcastMessageEditorHost;
class CMessage;
class EngineRegistry;
struct TestSendingServices;

// Test sending over the engine registry's stores, the lists' incoming accounts and the engine's
// threads.
TestSendingServices MakeEngineTestSendingServices(EngineRegistry& registry);
// The shell's follow-up test service (ApplicationServices::sendFollowUpTests) on the engine.
void SendEngineFollowUpTests(QWidget* owner, const DataLayer::CMailingList& list,
                             const std::vector<CMessage>& messages,
                             const ApplicationServices::FollowUpTestMemberLookup& lookup);

class CBroadcastEditorWindows : public IMessageEditorWindows {
public:
    // The delivery options dialog opens the Mail Settings sheet through `mailAccounts`; none
    // leaves its servers button disabled.
    explicit CBroadcastEditorWindows(std::shared_ptr<IMailAccountSheets> mailAccounts = {});
    ~CBroadcastEditorWindows() override;

    QWidget* CreateBroadcastEditorWindow(QWidget* owner) override;
    // A stored message (a rule's reply, a follow-up) in the editor, run modally.
    bool EditMessage(DataLayer::CMessageInMem& message, QWidget* owner) override;

private:
    // Built at the first window, owned by that window's owner.
    BroadcastMessageEditorHost& Host(QWidget* owner);

    std::shared_ptr<IMailAccountSheets> mailAccounts_;
    std::unique_ptr<BroadcastMessageEditorHost> host_;
};
