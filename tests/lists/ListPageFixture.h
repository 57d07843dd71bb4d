// A data folder of its own with the engine's stores a list page reaches through the registry:
// the lists with members.db3, the job store on jobs.db3 (over a stand-in outbox) and the incoming
// accounts; message boxes answered by the test and recorded.
#pragma once

#include "../controls/QtTestApplication.h"

#include "applydaemon/BuiltInRules.h"
#include "engine/EngineRegistry.h"
#include "jobdaemon/JobManagerStore.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"
#include "support/FakeOutbox.h"
#include "support/TestSupport.h"
#include "utility/runtime/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class PageRegistry : public EngineRegistry {
public:
    std::filesystem::path GetDataFolder() override { return folder; }
    std::filesystem::path folder = testsupport::MakeScratchFolder("data");
};

// Answers boxes from a queue (the default button when it is empty) and keeps what they said.
struct MessageBoxScript {
    static int Answer(MessageBoxRequest& request)
    {
        asked.push_back(request.mainInstruction + " / " + request.content);
        if (answers.empty())
            return MessageBoxButtons(request.flags).front().id;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    static inline std::vector<std::string> asked;
    static inline std::deque<int> answers;
};

// Acts on the dialog of that name once it is the active modal window.
inline void WhenDialogShows(const QString& name, std::function<void(QDialog&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != name || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

class ListPageFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ApplyDaemon::InstallBuiltInRuleSets();
        std::filesystem::create_directories(registry_.folder / "Outbox");
        registry_.RegisterStore(EngineStoreSlot::SendDaemon, [this](EngineContext&) {
            return std::make_unique<FakeOutbox>(registry_.folder / "Outbox");
        });
        JobDaemon::RegisterJobStore(registry_);
        RegisterIncomingMailManager(registry_, ReceiveDaemon::CreateAccountByTypeName);
        MessageBoxScript::asked.clear();
        MessageBoxScript::answers.clear();
        SetMessageBoxHook(&MessageBoxScript::Answer);
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    DataLayer::CMailingList NewList(const std::string& name)
    {
        DataLayer::CMailingLists& lists = registry_.GetMailingLists();
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        list.SetName(name);
        list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
        list.SetIntField(DataLayer::ListColumn::ready, 1);
        return list;
    }

    static void AddMember(const DataLayer::CMailingList& list, const std::string& email,
                          bool active = true)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetActive(active);
        list.GetMembers().Insert(member);
    }

    // Lets the event loop run for a while: deferred commands wait 100 ms.
    static void RunEvents(int milliseconds)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    PageRegistry registry_;
};
