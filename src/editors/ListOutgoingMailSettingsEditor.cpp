#include "editors/ListOutgoingMailSettingsEditor.h"

#include "senddaemon/SendDaemon.h"

#include <algorithm>

ListOutgoingMailSettingsEditor::ListOutgoingMailSettingsEditor(SendDaemon::CSendDaemon& sendDaemon,
                                                               std::vector<std::string> accountIds,
                                                               CommitTarget& target)
    : sendDaemon_(sendDaemon), accountIds_(std::move(accountIds)), target_(target)
{
}

void ListOutgoingMailSettingsEditor::AttachView(View& view)
{
    if (std::find(views_.begin(), views_.end(), &view) == views_.end())
        views_.push_back(&view);
}

void ListOutgoingMailSettingsEditor::DetachView(View& view)
{
    std::erase(views_, &view);
}

std::vector<ListOutgoingMailSettingsEditor::Account>
ListOutgoingMailSettingsEditor::ReadAccounts() const
{
    std::vector<std::string> ids;
    sendDaemon_.GetAccountIds(ids);
    std::vector<Account> accounts;
    for (const std::string& id : ids) {
        std::string name;
        if (!sendDaemon_.GetAccountValue(id, "DisplayName", name) || name.empty())
            name = id;
        accounts.push_back({id, name});
    }
    return accounts;
}

void ListOutgoingMailSettingsEditor::UpdateViews()
{
    const std::vector<Account> accounts = ReadAccounts();
    std::vector<std::string> names{kNoServer};
    for (const Account& account : accounts)
        names.push_back(account.name);
    std::vector<std::string> chosen;
    for (const std::string& id : accountIds_) {
        auto account = std::find_if(accounts.begin(), accounts.end(),
                                    [&id](const Account& a) { return a.id == id; });
        if (account != accounts.end())
            chosen.push_back(account->name);
    }
    for (View* view : views_)
        view->SetServers(names, chosen);
}

void ListOutgoingMailSettingsEditor::SetServerNames(const std::vector<std::string>& displayNames)
{
    const std::vector<Account> accounts = ReadAccounts();
    std::vector<std::string> ids;
    for (const std::string& name : displayNames) {
        auto account = std::find_if(accounts.begin(), accounts.end(),
                                    [&name](const Account& a) { return a.name == name; });
        if (name != kNoServer && account != accounts.end())
            ids.push_back(account->id);
    }
    if (ids != accountIds_) {
        accountIds_ = std::move(ids);
        modified_ = true;
    }
}

bool ListOutgoingMailSettingsEditor::Validate(View& view) const
{
    const std::vector<Account> accounts = ReadAccounts();
    const bool allExist = std::all_of(accountIds_.begin(), accountIds_.end(), [&](const auto& id) {
        return std::any_of(accounts.begin(), accounts.end(),
                           [&id](const Account& a) { return a.id == id; });
    });
    if (accountIds_.empty() || !allExist)
        return view.ShowNoServerError();
    return true;
}

void ListOutgoingMailSettingsEditor::Commit()
{
    target_.SetOutgoingAccountIds(accountIds_);
    modified_ = false;
}
