/*
 * Chooses a mailing list's incoming account and its outgoing servers through two presenters, with
 * the accounts, the lists and the throttle data kept in one scratch folder. The tests create
 * accounts with the fixture's helpers, open an editor on a CMailingList, change the choice and
 * read the list's columns back after Commit. The view deals in display names and host names while
 * the list stores ids, so the checks follow a choice from one form to the other. Recording views
 * keep what they were shown and note what Validate asked them.
 */
#include "datalayer/CMailingList.h"
#include "editors/ListIncomingMailSettingsEditor.h"
#include "editors/ListOutgoingMailSettingsEditor.h"
#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/Configurators.h"
#include "receivedaemon/PopAccount.h"
#include "senddaemon/SendDaemon.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using DataLayer::ListColumn::loopDetection;

// Keeps the account names, the current name and the questions asked, in order. The answer false
// makes Validate refuse, and a test clears asked before the next round so that it sees that
// round's questions alone.
struct IncomingView : ListIncomingMailSettingsEditor::View {
    std::vector<std::string> names;
    std::string current;
    std::vector<std::string> asked;
    bool answer = false;
    void SetSettings(const std::vector<std::string>& accountNames, const std::string& currentName,
                     bool, int&, bool, bool, bool, std::string&) override
    {
        names = accountNames;
        current = currentName;
    }
    bool OnAccountMissing() override { return Ask("account missing"); }
    bool OnLoopAddressMissing() override { return Ask("loop address missing"); }
    bool OnAccountAddressInvalid() override { return Ask("address invalid"); }
    // Notes the question before answering, so that a refused one is recorded too.
    bool Ask(const char* what)
    {
        asked.push_back(what);
        return answer;
    }
};

// Counts the questions about missing servers and answers each with false, so Validate fails
// whenever it has to ask.
struct OutgoingView : ListOutgoingMailSettingsEditor::View {
    std::vector<std::string> all, selected;
    int missing = 0;
    void SetServers(const std::vector<std::string>& allNames,
                    const std::vector<std::string>& selectedNames) override
    {
        all = allNames;
        selected = selectedNames;
    }
    bool OnServerMissing() override
    {
        ++missing;
        return false;
    }
};

class ListMailSettingsTest : public testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with a daemon
    // that did not start.
    void SetUp() override { ASSERT_TRUE(daemon.Initialize(folder / "Outbox")); }

    DataLayer::CMailingList NewList()
    {
        return lists.GetAt(lists.Append(true));
    }

    // Sets address and host through the configurator interfaces; the cast to a reference throws
    // std::bad_cast if the account does not offer one. The id is read back as the last of
    // GetAccountIds, so the helper relies on the newest account being listed last.
    std::int64_t AddIncoming(const std::string& name, const std::string& address)
    {
        auto account = mapper.CreatePopAccount();
        dynamic_cast<ReceiveDaemon::EmailAddressConfigurator&>(*account).SetEmailAddress(address);
        dynamic_cast<ReceiveDaemon::HostConfigurator&>(*account).SetHostName("pop.example.test");
        account->SetLogin("ann");
        account->SetDisplayName(name);
        account->Save();
        return mapper.GetAccountIds().back();
    }

    // Creates the server through the settings presenter, and asks for its id after Save.
    std::string AddOutgoing(const std::string& host)
    {
        OutgoingMailSettingsEditor servers(daemon, throttle);
        auto account = servers.CreateAccountEditor();
        account->SetHostName(host);
        account->Save();
        return account->GetAccountId();
    }

    // The order of these members matters: the lists, the account mapper and the throttle mapper
    // build their paths from folder, and throttle takes throttleMapper.
    std::filesystem::path folder = testsupport::MakeScratchFolder("data");
    DataLayer::CMailingLists lists{folder / "LISTS.CST", false, nullptr, nullptr};
    ReceiveDaemon::Implementation::AccountMapper mapper{folder};
    SendDaemon::CSendDaemon daemon;
    JobDaemon::SqliteDeliveryThrottleMapper throttleMapper{folder / "jobs.db3"};
    JobDaemon::DeliveryThrottle throttle{throttleMapper};
};

TEST_F(ListMailSettingsTest, IncomingAccountChoiceValidationAndCommit)
{
    const std::int64_t first = AddIncoming("Support", "support@example.test");
    AddIncoming("Support", "other@example.test");
    AddIncoming("Broken", "not an address");
    auto list = NewList();
    // Begins with digits but is no number as a whole. The editor must treat it as no account (-1)
    // and not as account 12.
    list.SetField(DataLayer::ListColumn::incomingAccount, "12abc");
    list.SetIntField(loopDetection, 1);

    ListIncomingMailSettingsEditor editor(false, list, folder);
    IncomingView view;
    editor.AttachView(view);
    editor.Reload();
    EXPECT_EQ(editor.accountId, -1) << "an id that is no number";
    EXPECT_EQ(view.current, "(none)");
    EXPECT_EQ(view.names, (std::vector<std::string>{"(none)", "Support", "Support", "Broken"}));

    // Bounces cannot be handled without an account to receive them, and accountId is still -1
    // here.
    editor.handleBounces = true;
    EXPECT_FALSE(editor.Validate(view));
    EXPECT_EQ(view.asked, std::vector<std::string>{"account missing"});

    // Display names may repeat while ids do not, so a choice by name settles on the first account
    // that carries it.
    editor.SelectAccountByName("Support");
    EXPECT_EQ(editor.accountId, first) << "the first of two with that name";
    EXPECT_TRUE(editor.IsModified());
    editor.redirectLoops = true;
    view.asked.clear();
    EXPECT_FALSE(editor.Validate(view));
    EXPECT_EQ(view.asked, std::vector<std::string>{"loop address missing"});
    // redirectLoops is still true and its address still missing, but with detection off the
    // question no longer arises.
    editor.detectLoops = false;
    EXPECT_TRUE(editor.Validate(view));

    editor.SelectAccountByName("Broken");
    view.asked.clear();
    EXPECT_FALSE(editor.Validate(view));
    EXPECT_EQ(view.asked, std::vector<std::string>{"address invalid"});

    editor.SelectAccountByName("Support");
    editor.detectLoops = true;
    editor.Commit();
    EXPECT_FALSE(editor.IsModified());
    // The column began at 1, for detection alone; with detectLoops and redirectLoops both set it
    // reads 3.
    EXPECT_EQ(list.GetIntField(loopDetection), 3);
    EXPECT_EQ(list.GetIncomingAccountId(), first);
    EXPECT_TRUE(list.IsBounceHandlingEnabled());

    editor.SelectAccountByName("(none)");
    EXPECT_EQ(editor.accountId, -1);
}

// Every choice of the three bounce classes goes to the bounce columns (34 and 35) and comes back
// from them; no other column of the list changes, the name, description and id among them.
TEST_F(ListMailSettingsTest, EachChoiceOfBounceClassesIsKeptAndNothingElseIsWritten)
{
    using Editor = ListIncomingMailSettingsEditor;
    namespace column = DataLayer::ListColumn;
    auto list = NewList();
    list.SetName("Garden News");
    list.SetField(column::description, "Notes from the garden");
    list.SetField(3, "kept");
    list.SetField(4, "kept too");
    list.SetField(column::pop3Host, "pop.example.test");
    list.SetField(column::pop3User, "garden");
    // Column numbers start at 1 and the vector at 0, so column n is found at n - 1; the expected
    // values below are placed with that offset.
    const auto columns = [&list] {
        std::vector<std::string> texts;
        for (int number = 1; number <= column::outgoingAccounts; ++number)
            texts.push_back(list.GetField(number));
        return texts;
    };
    // The sum of the three flags is the value with all of them set, so counting up to it from 0
    // passes through every combination, none included.
    for (int classes = 0; classes <= Editor::kUndeliverable + Editor::kBlocked + Editor::kTemporary;
         ++classes) {
        SCOPED_TRACE("bounce classes " + std::to_string(classes));
        // Taken anew in each round, before the edit, so that the round before is the baseline.
        // Just the two bounce entries are then replaced, and a write to another column shows up as
        // a difference.
        std::vector<std::string> expected = columns();
        expected[column::bounceHandling - 1] = "1";
        expected[column::bounceClasses - 1] = std::to_string(classes);

        Editor editor(false, list, folder);
        editor.handleBounces = true;
        editor.bounceClasses = classes;
        // The two fields are assigned directly, so the change is announced by hand before Commit.
        editor.SetModified();
        editor.Commit();

        EXPECT_EQ(columns(), expected);
        Editor reopened(false, list, folder);
        EXPECT_EQ(reopened.bounceClasses, classes);
        EXPECT_TRUE(reopened.handleBounces);
    }
}

TEST_F(ListMailSettingsTest, OutgoingServerChoiceFollowsTheStoredIdsAndTheViewsChoice)
{
    {
        auto empty = NewList();
        ListOutgoingMailSettingsEditor editor(false, empty, daemon, throttle);
        OutgoingView view;
        editor.AttachView(view);
        editor.UpdateViews();
        // Without servers the view is still offered "(none)", and Validate refuses because the
        // list has nothing to send through.
        EXPECT_EQ(view.all, std::vector<std::string>{"(none)"});
        EXPECT_FALSE(editor.Validate(view));
    }
    const std::string a = AddOutgoing("a.example.test"), b = AddOutgoing("b.example.test"),
                      c = AddOutgoing("c.example.test");
    auto list = NewList();
    // The ids may be separated by commas, semicolons or blanks. After Commit they read back with a
    // single blank between them and in the same order.
    list.SetOutgoingAccountIds(a + ", " + b + ";" + c);
    ListOutgoingMailSettingsEditor editor(false, list, daemon, throttle);
    EXPECT_EQ(editor.GetSelectedIds().Items(), (std::vector<std::string>{a, b, c}));
    editor.Commit();
    EXPECT_EQ(list.GetOutgoingAccountIds(), a + " " + b + " " + c);

    // "(none)" is dropped when it is chosen together with a real server, so b's id alone is
    // stored.
    editor.SetSelectedServers({"(none)", "b.example.test"});
    EXPECT_TRUE(editor.IsModified());
    editor.Commit();
    EXPECT_EQ(list.GetOutgoingAccountIds(), b);

    editor.SetSelectedServers({"a.example.test", "c.example.test"});
    // The server goes away after it was chosen in the editor. UpdateViews leaves it out of the
    // selection, and Validate asks once about the missing server although c is still there.
    ASSERT_TRUE(daemon.RemoveAccount(a));
    OutgoingView view;
    editor.AttachView(view);
    editor.UpdateViews();
    EXPECT_EQ(view.selected, std::vector<std::string>{"c.example.test"}) << "a is gone";
    EXPECT_FALSE(editor.Validate(view));
    EXPECT_EQ(view.missing, 1);
}

TEST_F(ListMailSettingsTest, NewListTakesTheOnlyAccountAndServerButNeverChoosesAmongSeveral)
{
    auto list = NewList();
    ListIncomingMailSettingsEditor noAccount(true, list, folder);
    noAccount.ChooseTheOnlyAccount();
    EXPECT_EQ(noAccount.accountId, -1);
    ListOutgoingMailSettingsEditor noServer(true, list, daemon, throttle);
    noServer.ChooseTheOnlyServer();
    EXPECT_TRUE(noServer.GetSelectedIds().Items().empty());

    SCOPED_TRACE("one of each");
    const std::int64_t account = AddIncoming("Support", "support@example.test");
    const std::string server = AddOutgoing("a.example.test");
    // New editors are made now that the accounts exist. Their choice lives in the editor until
    // Commit writes it to the list.
    ListIncomingMailSettingsEditor incoming(true, list, folder);
    incoming.ChooseTheOnlyAccount();
    EXPECT_EQ(incoming.accountId, account);
    EXPECT_EQ(incoming.GetCurrentAccountName(), "Support");
    ListOutgoingMailSettingsEditor outgoing(true, list, daemon, throttle);
    outgoing.ChooseTheOnlyServer();
    EXPECT_EQ(outgoing.GetSelectedServerNames(), std::vector<std::string>{"a.example.test"});
    incoming.Commit();
    outgoing.Commit();
    EXPECT_EQ(list.GetIncomingAccountId(), account);
    EXPECT_EQ(list.GetOutgoingAccountIds(), server);

    SCOPED_TRACE("two of each: the person chooses");
    AddIncoming("Sales", "sales@example.test");
    AddOutgoing("b.example.test");
    // A fresh list, because the first one already stores a choice that would hide whether the
    // editor picked one by itself.
    auto other = NewList();
    ListIncomingMailSettingsEditor twoAccounts(true, other, folder);
    twoAccounts.ChooseTheOnlyAccount();
    EXPECT_EQ(twoAccounts.accountId, -1);
    ListOutgoingMailSettingsEditor twoServers(true, other, daemon, throttle);
    twoServers.ChooseTheOnlyServer();
    EXPECT_TRUE(twoServers.GetSelectedIds().Items().empty());
}

} // namespace
