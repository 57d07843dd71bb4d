// The presenter over the store of incoming (POP3) accounts: it lists the ids of the stored
// accounts, answers an account's display name and e-mail address, deletes accounts and tells the
// attached views when the list must be shown again. Nothing is cached: every call reads the store.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ReceiveDaemon {
class Account;
namespace Implementation {
class AccountMapper;
}
} // namespace ReceiveDaemon

class IncomingMailAccountEditor;

class ReceiveDaemonEditor {
public:
    class View {
    public:
        virtual ~View() = default;
        virtual void SetAccounts(const std::vector<std::int64_t>& /*ids*/) {}
    };

    using AccountMapper = ReceiveDaemon::Implementation::AccountMapper;

    explicit ReceiveDaemonEditor(AccountMapper& mapper);
    virtual ~ReceiveDaemonEditor() = default;
    ReceiveDaemonEditor(const ReceiveDaemonEditor&) = delete;
    ReceiveDaemonEditor& operator=(const ReceiveDaemonEditor&) = delete;

    void AttachView(View& view);
    void DetachView(View& view);

    // The ids of the accounts that load, in the store's order.
    std::vector<std::int64_t> GetAccountIds();
    void Refresh();
    // ReceiveDaemon::Exception "Invalid account ID" for an id that names no stored account.
    std::unique_ptr<ReceiveDaemon::Account> GetAccount(std::int64_t id);
    std::string GetAccountDisplayName(std::int64_t id);
    std::string GetAccountEmailAddress(std::int64_t id);
    // An editor over a new, unsaved "POP3" account; nothing is stored before it saves.
    std::unique_ptr<IncomingMailAccountEditor> CreateAccountEditor();
    std::unique_ptr<IncomingMailAccountEditor> EditAccount(std::int64_t id);
    // Removes the account's row with its stored messages; no refresh.
    void DeleteAccount(std::int64_t id);

    // Every stored account that loads, released after the call; errors end the walk.
    static void ForEachAccount(AccountMapper& mapper,
                               const std::function<void(ReceiveDaemon::Account&)>& function);

    AccountMapper& GetMapper() const { return mapper_; }

protected:
    void ForEachView(const std::function<void(View&)>& function);

private:
    AccountMapper& mapper_;
    std::vector<View*> views_;
};
