// The shell's message-editor service: new broadcast editor windows on the one broadcast host,
// whose delivery options, return paths and scheduling are the engine's.
#pragma once

#include "gui/ApplicationServices.h"

#include <memory>

class BroadcastMessageEditorHost;

class CBroadcastEditorWindows : public IMessageEditorWindows {
public:
    CBroadcastEditorWindows();
    ~CBroadcastEditorWindows() override;

    QWidget* CreateBroadcastEditorWindow() override;
    // A stored message (a rule's reply, a follow-up) in the editor, run modally.
    bool EditMessage(DataLayer::CMessageInMem& message, QWidget* owner) override;

private:
    BroadcastMessageEditorHost& Host();

    std::unique_ptr<BroadcastMessageEditorHost> host_;
};
