/*
 * Drives the account editor without a window: a view that only records what it is told stands in
 * for the dialog, and a real account mapper stores to a scratch folder. The tests change an
 * account through the editor's setters, then compare the view, the edited account and the stored
 * rows. A view must be attached before it receives updates, while Validate is given its view
 * directly.
 */
#include "editors/IncomingMailAccountEditor.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Keeps the last value of each update, so one object can serve several editors in turn. The port
// starts at -1, which no account uses, so a port that was never sent stands out.
struct ShownAccount : IncomingMailAccountEditor::View {
    std::string address, type;
    int port = -1;
    bool leave = false, doNotLeaveTriggering = false, testable = false, addressReadOnly = false;
    std::vector<std::string> refused;
    void SetAccountTypes(const std::vector<std::string>&, const std::string& current) override
    {
        type = current;
    }
    void SetEmailAddressReadOnly(bool readOnly) override { addressReadOnly = readOnly; }
    void SetEmailAddress(const std::string& value) override { address = value; }
    void SetPort(int value) override { port = value; }
    void SetLeaveCopies(bool leaveCopies, bool doNotLeave) override
    {
        leave = leaveCopies;
        doNotLeaveTriggering = doNotLeave;
    }
    void EnableTest(bool enabled) override { testable = enabled; }
    // Answers false, the refusal, and notes the call, so a test can tell a duplicate name from
    // other reasons for failing.
    bool OnDisplayNameNotUnique() override
    {
        refused.push_back("name");
        return false;
    }
};

class IncomingMailAccountEditorTest : public testing::Test {
protected:
    // The mapper is declared first because accounts is built on it.
    ReceiveDaemon::Implementation::AccountMapper mapper{testsupport::MakeScratchFolder("data")};
    ReceiveDaemonEditor accounts{mapper};
};

TEST_F(IncomingMailAccountEditorTest, LeaveCopiesBitsTestStateAndATypeSwitchThatKeepsTheAccount)
{
    auto editor = accounts.CreateAccountEditor();
    ShownAccount view;
    editor->AttachView(view);
    editor->UpdateViews();
    EXPECT_EQ(editor->GetAccount().GetMode(), 3) << "a new account leaves every copy";
    EXPECT_TRUE(view.leave);
    EXPECT_FALSE(view.doNotLeaveTriggering);
    struct Case {
        bool leave, doNotLeaveTriggering;
        int mode;
    };
    // Bit 1 means leaving copies and bit 2 extends that to triggering messages. Without the first
    // choice the second has no effect, so false with true gives 0, not 2.
    for (const Case c : {Case{false, true, 0}, Case{true, true, 1}, Case{true, false, 3}}) {
        editor->SetLeaveCopies(c.leave, c.doNotLeaveTriggering);
        EXPECT_EQ(editor->GetAccount().GetMode(), c.mode) << c.leave << c.doNotLeaveTriggering;
    }

    editor->SetEmailAddress("Ann <ann@example.test>");
    editor->SetHostName("pop.example.test");
    EXPECT_FALSE(view.testable);
    editor->SetLogin("  ");
    EXPECT_FALSE(view.testable) << "a blank user name";
    editor->SetLogin("ann");
    EXPECT_TRUE(view.testable);
    EXPECT_EQ(view.address, "ann@example.test") << "the bare address is kept";
    editor->SetPassword("pw");
    editor->SetDisplayName("Sign-Ups");
    editor->SetTimeout(45);
    // Stores mode 1, so that the 3 seen after the type switch must come from the new type and not
    // from the saved account.
    editor->SetLeaveCopies(true, true);
    editor->Save();
    const std::int64_t id = accounts.GetAccountIds().at(0);

    auto reopened = accounts.EditAccount(id);
    reopened->AttachView(view);
    reopened->SetAccountType("POP3 - SSL");
    reopened->UpdateViews();
    const ReceiveDaemon::Account& account = reopened->GetAccount();
    EXPECT_EQ(view.type, "POP3 - SSL");
    EXPECT_EQ(view.port, 995);
    EXPECT_EQ(account.GetMode(), 3) << "the new type's leave-on-server default";
    EXPECT_EQ(account.GetEmailAddress(), "ann@example.test");
    EXPECT_EQ(account.GetHostName(), "pop.example.test");
    EXPECT_EQ(account.GetLogin(), "ann");
    EXPECT_EQ(account.GetPassword(), "pw");
    EXPECT_EQ(account.GetDisplayName(), "Sign-Ups");
    EXPECT_EQ(account.GetTimeout(), 45);
    reopened->Save();
    EXPECT_EQ(accounts.GetAccountIds(), std::vector<std::int64_t>{id}) << "the same row";

    reopened->SetAccountType("Gmail");
    reopened->UpdateViews();
    EXPECT_TRUE(view.addressReadOnly);
    // The view's address is read-only for this type, so the editor itself must send the new one
    // when the login changes.
    reopened->SetLogin("bob");
    EXPECT_NE(view.address.find("bob"), std::string::npos) << "a Gmail address follows the login";
}

TEST_F(IncomingMailAccountEditorTest, DisplayNamesAreUniqueIgnoringCaseButNotAgainstItself)
{
    auto stored = accounts.CreateAccountEditor();
    stored->SetEmailAddress("ann@example.test");
    stored->SetHostName("pop.example.test");
    stored->SetLogin("ann");
    stored->SetDisplayName("Sign-Ups");
    stored->Save();

    ShownAccount view;
    auto same = accounts.EditAccount(accounts.GetAccountIds().at(0));
    // The account's own stored name must not count as a duplicate. The same view is used for the
    // second check, so the single "name" recorded below also proves that this call reported
    // nothing.
    EXPECT_TRUE(same->Validate(view));
    auto other = accounts.CreateAccountEditor();
    other->SetEmailAddress("bob@example.test");
    other->SetHostName("pop.example.test");
    other->SetLogin("bob");
    other->SetDisplayName("SIGN-UPS");
    EXPECT_FALSE(other->Validate(view));
    EXPECT_EQ(view.refused, std::vector<std::string>{"name"});
    EXPECT_THROW(accounts.EditAccount(4711), std::exception) << "Invalid account ID";
}

} // namespace
