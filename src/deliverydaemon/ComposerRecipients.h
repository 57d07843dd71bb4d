// The recipients of a composed message as the editor shows them and as the "To" header keeps
// them:
//   typed addresses    the text as the user typed it
//   "$PML=" + name     recipients fixed by the context of the message (the member of a follow-up,
//                      the sender of a reply); the editors use an empty name
//   "$RML=" + target   the members of mailing lists: the broadcast target's text archive in
//                      base64, its line feeds turned into tabs so that the value is one line
#pragma once

#include "deliverydaemon/BroadcastTarget.h"
#include "deliverydaemon/Composer.h"
#include "deliverydaemon/ComposerCheck.h"

#include <string>
#include <string_view>

class CMimeMessageComposer::Recipient {
public:
    virtual ~Recipient() = default;

    // The text of the editor's "To" box.
    virtual std::string GetDisplayText() const = 0;
    // Whether the user types the recipients into the "To" box.
    virtual bool IsEditable() const = 0;
    // Replaces the typed recipients; CZqkException with the internal-error text for a kind the
    // user does not type.
    virtual void SetText(std::string_view text) = 0;
    // The value kept in the "To" header.
    virtual std::string GetHeaderValue() const = 0;
    virtual CheckResult Validate() const = 0;
};

class CMimeMessageComposer::RecipientEmailAddressList : public Recipient {
public:
    explicit RecipientEmailAddressList(std::string text) : text_(std::move(text)) {}

    std::string GetDisplayText() const override { return text_; }
    bool IsEditable() const override { return true; }
    void SetText(std::string_view text) override { text_ = text; }
    std::string GetHeaderValue() const override { return text_; }
    // An error when the text is blank, a warning when it is no valid address list.
    CheckResult Validate() const override;

private:
    std::string text_;
};

class CMimeMessageComposer::RecipientPredefined : public Recipient {
public:
    static constexpr std::string_view prefix = "$PML=";

    explicit RecipientPredefined(std::string name = {}) : name_(std::move(name)) {}

    std::string GetDisplayText() const override { return name_; }
    bool IsEditable() const override { return false; }
    void SetText(std::string_view text) override;
    std::string GetHeaderValue() const override { return std::string(prefix) + name_; }
    CheckResult Validate() const override { return {}; }

private:
    std::string name_;
};

class CMimeMessageComposer::RecipientMailingLists : public Recipient {
public:
    static constexpr std::string_view prefix = "$RML=";

    RecipientMailingLists() = default;
    explicit RecipientMailingLists(DeliveryDaemon::BroadcastTarget target)
        : target_(std::move(target))
    {
    }

    // The editor's "To" button changes the target in place.
    DeliveryDaemon::BroadcastTarget& GetTarget() { return target_; }
    const DeliveryDaemon::BroadcastTarget& GetTarget() const { return target_; }

    // "Subscribers." once a list is chosen, else the request to choose one.
    std::string GetDisplayText() const override;
    bool IsEditable() const override { return false; }
    void SetText(std::string_view text) override;
    std::string GetHeaderValue() const override;
    // An error while no list is chosen.
    CheckResult Validate() const override;

    // The target of a header value's text after the prefix; CZqkException when it holds none.
    static DeliveryDaemon::BroadcastTarget DecodeTarget(std::string_view encoded);

private:
    DeliveryDaemon::BroadcastTarget target_;
};
