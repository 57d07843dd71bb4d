// The reading side of one list's mail settings: which incoming account the list reads, whether
// bounces are handled and which kinds remove a subscriber, which header carries the list's
// sender, and the protection against autoresponder loops. It is also a presenter over the
// incoming accounts (on an account store of its own), so the Mail Settings sheet can take it.
// Views write the public fields directly and call SetModified; Commit writes them to the list.
#pragma once

#include "datalayer/CMailingList.h"
#include "editors/ReceiveDaemonEditor.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The account store of the editor, made before the presenter that works on it.
struct OwnedAccountMapper {
    explicit OwnedAccountMapper(const std::filesystem::path& dataFolder);
    ~OwnedAccountMapper();
    std::unique_ptr<ReceiveDaemon::Implementation::AccountMapper> ownMapper;
};

class ListIncomingMailSettingsEditor : private OwnedAccountMapper, public ReceiveDaemonEditor {
public:
    // Bits of the bounce classes.
    enum BounceClass : int { kUndeliverable = 1, kBlocked = 2, kTemporary = 4 };

    class View : public ReceiveDaemonEditor::View {
    public:
        virtual void SetSettings(const std::vector<std::string>& /*accountNames*/,
                                 const std::string& /*currentAccountName*/, bool /*handleBounces*/,
                                 int& /*bounceClasses*/, bool /*senderInReplyTo*/,
                                 bool /*detectLoops*/, bool /*redirectLoops*/,
                                 std::string& /*loopAddress*/)
        {
        }
        // Asked during validation: true lets the check pass.
        virtual bool OnAccountMissing() { return true; }
        virtual bool OnLoopAddressMissing() { return true; }
        virtual bool OnAccountAddressInvalid() { return true; }
    };

    // Another page of the list's sheet that needs the list to read mail.
    class Constraint {
    public:
        virtual bool RequiresIncomingAccount() = 0;

    protected:
        ~Constraint() = default;
    };

    static constexpr const char* kNone = "(none)";

    ListIncomingMailSettingsEditor(bool changed, const DataLayer::CMailingList& list,
                                   const std::filesystem::path& dataFolder);

    std::int64_t accountId = -1;
    bool handleBounces = false;
    int bounceClasses = 0;
    bool senderInReplyTo = false;
    bool detectLoops = false;
    bool redirectLoops = false;
    std::string loopAddress;

    // "(none)" first, then every account's display name.
    std::vector<std::string> GetAccountNames();
    // "(none)" when the list names no account or one that is gone.
    std::string GetCurrentAccountName();
    // The first account with exactly that name; -1 when none has it ("(none)" included).
    void SelectAccountByName(const std::string& name);
    // A new list reading from nowhere takes the only account there is; with none or several the
    // person chooses.
    void ChooseTheOnlyAccount();
    bool HasAccount();
    bool IsAccountAddressValid();
    bool IsAccountRequired();
    bool Validate(View& view);
    void UpdateViews();
    void Reload();
    void Commit();
    bool IsModified() const { return changed_; }
    void SetModified() { changed_ = true; }
    void AddConstraint(Constraint& constraint);

private:
    DataLayer::CMailingList list_;
    bool changed_;
    std::vector<Constraint*> constraints_;
};
