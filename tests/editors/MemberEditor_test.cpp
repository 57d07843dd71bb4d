// The member editor as the members presenter creates it, over a real members.db3: what Save
// accepts and refuses, the trimmed address, and a follow-up name the list does not have.
#include "editors/EditorException.h"
#include "editors/MembersEditor.h"

#include "memberdaemon/SqliteMemberMapper.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using MemberDaemon::MemberRecord;
using MemberDaemon::MemberRecordCollection;

// Records the last problem reported and refuses it. "none" remains when Validate finds nothing to
// ask, so a new Target is needed for each case.
struct Target : MemberEditor::ValidationTarget {
    bool OnInvalidEmail(const std::string& reason) override
    {
        problem = "invalid: " + reason;
        return false;
    }
    bool OnDuplicateEmail() override
    {
        problem = "duplicate";
        return false;
    }
    std::string problem = "none";
};

TEST(MemberEditor, SavesWhatValidatesAndRefusesAnotherMembersAddress)
{
    MemberDaemon::SqliteMemberMapper mapper(testsupport::DataFolder() / "members.db3", nullptr);
    // Both lists live in one database and are kept apart by their names, so eve's address is taken
    // in the other list but free in this one.
    MemberRecordCollection list("member-editor", mapper);
    MemberRecordCollection other("member-editor-other", mapper);
    for (const char* email : {"ann@x.org", "bob@x.org"}) {
        MemberRecord member;
        member.SetEmail(email);
        list.Insert(member);
    }
    MemberRecord elsewhere;
    elsewhere.SetEmail("eve@x.org");
    other.Insert(elsewhere);

    // stored is the address that row 0 shows afterwards: the typed one without its outer blanks
    // when it was accepted, and ann's old one when it was refused.
    const struct {
        const char* typed;
        const char* problem;
        const char* stored;
    } cases[] = {
        {"ANN@X.org", "none", "ANN@X.org"},   // a change of case only
        {"bob@x.org", "duplicate", "ann@x.org"},
        {"BOB@x.org", "duplicate", "ann@x.org"},
        {"eve@x.org", "none", "eve@x.org"},   // another list's member
        {"  cy@x.org \t", "none", "cy@x.org"},
        {"not an address", "invalid: Not an e-mail address", "ann@x.org"},
        {"", "invalid: No e-mail address", "ann@x.org"},
        {"Dee <dee@x.org>", "invalid: Not an e-mail address", "ann@x.org"},
        {"@x.org", "invalid: The e-mail address has nothing before the \"@\"", "ann@x.org"},
        {"dee@@x.org", "invalid: The e-mail address holds more than one \"@\"", "ann@x.org"},
        {"dee@x..org", "invalid: The domain after the \"@\" is not valid", "ann@x.org"},
    };
    FupDaemon::FollowUpInfoImpl followUps;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.typed);
        MembersEditor members(true, followUps, list);
        std::unique_ptr<MemberEditor> editor = members.CreateMemberEditor(0);
        editor->SetEmail(testCase.typed);
        Target target;
        EXPECT_EQ(editor->Validate(target), std::string(testCase.problem) == "none");
        EXPECT_EQ(target.problem, testCase.problem);
        // Save checks for itself and throws on a refused address, so a caller that skips Validate
        // cannot store one.
        if (target.problem == "none")
            editor->Save();
        else
            EXPECT_THROW(editor->Save(), EditorException);
        EXPECT_EQ(members.GetRowTexts(0)[0], testCase.stored);
    }

    MembersEditor members(true, followUps, list);
    auto added = members.CreateNewMemberEditor();
    added->SetEmail("new@x.org");
    added->Save();
    // ann, bob and the new member; eve belongs to the other list and the saves above were not
    // committed.
    EXPECT_EQ(members.GetRowCount(), 3);
    try {
        members.CreateMemberEditor(0)->SetNextFollowUp("No such follow-up");
        ADD_FAILURE() << "an unknown follow-up was taken";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Invalid follow-up name.");
    }
    // The three callbacks are harmless fillers. The null pointer passed last makes the constructor
    // throw, rather than a later call on the editor.
    EXPECT_THROW(MemberEditor([](auto&, auto&) { return false; }, [] {
        return std::vector<std::string>{};
    }, [](auto&) {}, true, followUps, nullptr), EditorException);
}

} // namespace
