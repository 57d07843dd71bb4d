// The state behind the Subscribe, Unsubscribe and Reply pages of a list's sheet: the built-in
// rules each page edits, loaded into memory when the page opens and written back through the
// rules engine's list settings when the sheet is confirmed. The page shows the check boxes and
// opens the dialogs that edit the rules' messages, conditions and address lists; this class
// keeps the values, says which message still needs editing, and stores everything.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "mime/Message.h"

#include <chrono>
#include <string>
#include <vector>

enum class RulePageKind { subscribe, unsubscribe, reply };

// The check boxes of the pages; each page shows the ones it has.
struct RulePageBoxes {
    bool byEmail = false;     // Subscribe: subscription by e-mail; Unsubscribe: rule enabled
    bool doubleOptIn = false; // Subscribe
    bool reply = false;       // Subscribe, Unsubscribe (the Reply page always replies)
    bool forward = false;
    bool sendNew = false;
    bool otherLists = false;  // Subscribe: leave other lists; Unsubscribe: join other lists
    bool blockSender = false; // Unsubscribe
    bool throttled = false;   // Reply: "Do not reply to any given address too often"
};

class ListRulePageEditor {
public:
    // The first message that must be edited before the page may be stored.
    enum class Refusal { none, reply, newMessage, confirmation };

    // A new list's page starts modified, so that OK stores its defaults.
    ListRulePageEditor(RulePageKind kind, DataLayer::CMailingList list, bool isNew);

    // Loads the page's rules and settings; the internal error when a rule cannot be read.
    void Load();

    RulePageKind Kind() const { return kind_; }
    DataLayer::CMailingList& List() { return list_; }
    // The rule whose actions the page switches: "Finalize Adding Lead" on the Subscribe page,
    // else the page's only rule.
    DataLayer::CRuleInMem& ActionRule()
    {
        return kind_ == RulePageKind::subscribe ? finalize_ : rule_;
    }
    // The rule with the conditions, the parse fields and (Subscribe) the confirmation message.
    DataLayer::CRuleInMem& FilterRule() { return rule_; }

    RulePageBoxes& Boxes() { return boxes_; }
    const std::string& OtherLists() const { return otherLists_; }
    // The GUIDs separated by single blanks; the option is on exactly when there is one.
    void SetOtherLists(const std::string& guids);
    std::chrono::seconds Throttle() const { return throttle_; }
    void SetThrottle(std::chrono::seconds throttle);

    // Whether the list's Mail page must insist on an incoming account for this page's sake.
    bool RequiresIncomingAccount() const;
    Refusal FirstRefusal();

    void MarkModified() { modified_ = true; }
    bool IsModified() const { return modified_; }
    // Stores the page when modified; a failed store raises the internal error and leaves the
    // page modified.
    void Commit();

    // A message counts as edited once its From and Subject hold more than white space.
    static bool IsMessageComplete(const CMessage& message);

private:
    void CommitSubscribe();
    void CommitUnsubscribe();
    void CommitReply();

    RulePageKind kind_;
    DataLayer::CMailingList list_;
    DataLayer::CRuleInMem rule_;
    DataLayer::CRuleInMem finalize_;
    RulePageBoxes boxes_;
    std::string otherLists_;
    std::chrono::seconds throttle_{0};
    bool modified_;
};

// Splits a stored other-lists text on blanks, tabs, line feeds, commas and semicolons.
std::vector<std::string> SplitListGuids(const std::string& text);
