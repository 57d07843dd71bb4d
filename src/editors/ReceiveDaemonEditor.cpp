/*
 * Answers questions about stored incoming accounts by asking the mapper anew each time. Work on a
 * single id goes through GetAccount, which turns a missing account into an exception, whereas
 * walks over all ids skip what does not load. Views hear of changes only through Refresh, which
 * callers must run themselves after a deletion.
 */
#include "editors/ReceiveDaemonEditor.h"

#include "editors/IncomingMailAccountEditor.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/Exception.h"
#include "receivedaemon/PopAccount.h"

#include <algorithm>

ReceiveDaemonEditor::ReceiveDaemonEditor(AccountMapper& mapper) : mapper_(mapper) {}

void ReceiveDaemonEditor::AttachView(View& view)
{
    views_.push_back(&view);
}

void ReceiveDaemonEditor::DetachView(View& view)
{
    // A view that is not attached is ignored, and one attached twice loses one entry per call.
    const auto found = std::find(views_.begin(), views_.end(), &view);
    if (found != views_.end())
        views_.erase(found);
}

std::vector<std::int64_t> ReceiveDaemonEditor::GetAccountIds()
{
    std::vector<std::int64_t> ids;
    // Each account is loaded just to see that it can be, then released, so the list costs one load
    // per id.
    for (const std::int64_t id : mapper_.GetAccountIds())
        if (mapper_.FindAccount(id))
            ids.push_back(id);
    return ids;
}

void ReceiveDaemonEditor::Refresh()
{
    const std::vector<std::int64_t> ids = GetAccountIds();
    ForEachView([&ids](View& view) { view.SetAccounts(ids); });
}

std::unique_ptr<ReceiveDaemon::Account> ReceiveDaemonEditor::GetAccount(std::int64_t id)
{
    std::unique_ptr<ReceiveDaemon::Account> account = mapper_.FindAccount(id);
    if (!account)
        throw ReceiveDaemon::Exception("Invalid account ID", id);
    return account;
}

std::string ReceiveDaemonEditor::GetAccountDisplayName(std::int64_t id)
{
    return GetAccount(id)->GetDisplayName();
}

std::string ReceiveDaemonEditor::GetAccountEmailAddress(std::int64_t id)
{
    return GetAccount(id)->GetEmailAddress();
}

std::unique_ptr<IncomingMailAccountEditor> ReceiveDaemonEditor::CreateAccountEditor()
{
    return std::make_unique<IncomingMailAccountEditor>(mapper_.CreatePopAccount(), mapper_);
}

std::unique_ptr<IncomingMailAccountEditor> ReceiveDaemonEditor::EditAccount(std::int64_t id)
{
    return std::make_unique<IncomingMailAccountEditor>(GetAccount(id), mapper_);
}

void ReceiveDaemonEditor::DeleteAccount(std::int64_t id)
{
    // An unknown id throws before anything is deleted.
    GetAccount(id)->Delete();
}

void ReceiveDaemonEditor::ForEachAccount(
    AccountMapper& mapper, const std::function<void(ReceiveDaemon::Account&)>& function)
{
    // The account is destroyed after each call, so the function must not keep the reference.
    for (const std::int64_t id : mapper.GetAccountIds())
        if (std::unique_ptr<ReceiveDaemon::Account> account = mapper.FindAccount(id))
            function(*account);
}

void ReceiveDaemonEditor::ForEachView(const std::function<void(View&)>& function)
{
    const std::vector<View*> views = views_; // a view may detach while it is told
    // The copy fixes who is told: a view attached meanwhile waits for the next walk, and one
    // detached meanwhile still gets this call.
    for (View* view : views)
        function(*view);
}
