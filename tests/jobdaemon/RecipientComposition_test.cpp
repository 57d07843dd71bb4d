/*
 * Checks how a stored recipient is turned into a message, how it moves through its job's accounts,
 * and how the buffer and the template cache treat recipients. Most tests save a template, a job on
 * it and a recipient, then compose and compare headers and body. Merge variables are shared state
 * outside the store: a recipient brings its own set as a saved archive, and composing must leave
 * the caller's set as it was. Tests that look at the caller's set therefore clear it before they
 * fill it.
 */
#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "datalayer/PrivateHeaders.h"
#include "engine/AutomaticReplyMark.h"
#include "engine/EngineRegistry.h"
#include "jobdaemon/Exception.h"
#include "jobdaemon/JobImpl.h"
#include "jobdaemon/JobTemplateCache.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/TrimText.h"

#include "JobStoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using JobDaemon::Job;
using JobDaemon::Recipient;
using testsupport::JobStore;

// A job of the template with one stored recipient.
struct OneRecipient {
    // The template is saved first because the job is created from what that save returns. The job
    // must be saved before its recipient ids are read, and the recipient is then looked up through
    // the mapper, so the tests work on the stored form. An empty pmVariables gives a recipient
    // without variables of its own.
    OneRecipient(JobStore& store, const CMessage& templateMessage, const std::string& email,
                 const std::string& name, const std::string& pmVariables = "")
        : job(store.Mapper().CreateRegularJob("", store.templates.SaveNewTemplate(templateMessage)))
    {
        // Two accounts in this order: a new recipient starts on A and can move once, to B.
        job->SetOutAccountIds(StringList("A B", " "));
        job->AddRecipient(email, name, pmVariables, false);
        job->Save();
        recipient = store.Mapper().FindRecipient(job->GetRecipientIds().front());
    }

    std::unique_ptr<Job> job;
    std::unique_ptr<Recipient> recipient;
};

// The bars keep the four values apart, so an empty one still shows: a missing last name gives two
// bars in a row.
CMessage NamesTemplate()
{
    CMessage message;
    message.SetFrom("List <list@example.org>");
    message.SetSubject("For $(First-Name)");
    message.SetBody("$(Full-Name)|$(First-Name)|$(Last-Name)|$(Email)", false);
    return message;
}

// Trimmed at both ends, so white space around the body does not matter to the comparisons.
std::string Body(const CMessage& message)
{
    return std::string(TrimWhiteSpace(message.GetPlainText()));
}

// Sets the two name settings for the life of the object.
struct NameSettings {
    NameSettings(int capitalize, const std::string& substitute)
    {
        SetSettingInt(capitalize, Settings::Service::CapitalizeNames);
        SetSettingString(substitute, Settings::Service::SubstituteName);
    }
    // Puts back the fixed values 1 and "Friend", not the values found at construction, so two of
    // these objects must not be nested. Being a destructor, it also runs when a case leaves early
    // through an exception.
    ~NameSettings()
    {
        SetSettingInt(1, Settings::Service::CapitalizeNames);
        SetSettingString("Friend", Settings::Service::SubstituteName);
    }
};

TEST(RecipientComposition, NameVariables)
{
    struct Case {
        std::string name;
        int capitalize;
        std::string substitute;
        std::string body;
    };
    // The name is split at its first space: "anna maria VON berg" gives "Anna" and "Von Berg", and
    // capitalizing also lowers the rest of "VON". With 0 the name stays as typed. An empty name
    // puts the substitute into the full and the first name and leaves the last name empty. A comma
    // has no meaning, so "Doe, Ann" has the first name "Doe,".
    const std::vector<Case> cases = {
        {"anna maria VON berg", 1, "Friend", "Anna Maria Von Berg|Anna|Von Berg|ann@example.org"},
        {"jo smith", 0, "Friend", "jo smith|jo|smith|ann@example.org"},
        {"", 1, "Friend", "Friend|Friend||ann@example.org"},
        {"", 1, "Reader", "Reader|Reader||ann@example.org"},
        {"Doe, Ann", 1, "Friend", "Doe, Ann|Doe,|Ann|ann@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameSettings settings(c.capitalize, c.substitute);
        JobStore store;
        OneRecipient one(store, NamesTemplate(), "ann@example.org", c.name);
        CMessage message = one.recipient->ComposeMessage();
        EXPECT_EQ(Body(message), c.body);
        EXPECT_EQ(message.GetToAddress(), "ann@example.org");
        // The To header carries the name as stored: neither capitalized nor, when empty, replaced
        // by the substitute.
        EXPECT_EQ(message.GetToName(), c.name);
        EXPECT_EQ(message.GetFrom(), "List <list@example.org>");
    }
}

TEST(RecipientComposition, TheRecipientsOwnVariablesApplyAndTheCallersStay)
{
    JobStore store;
    ClearVariables();
    SetVariable("Coupon", "SPRING-24", false);
    // The archive holds Coupon alone, with the recipient's value. The two calls after it change
    // the caller's set and leave this text untouched.
    const std::string saved = SaveVariables();
    SetVariable("Coupon", "the caller's", false);
    SetVariable("Only-Caller", "kept", false);

    CMessage templateMessage = NamesTemplate();
    templateMessage.SetBody("$(Coupon)/$(Only-Caller)", false);
    OneRecipient one(store, templateMessage, "ann@example.org", "Ann", saved);
    // The recipient's set replaces the caller's instead of being merged with it, so Only-Caller
    // expands to nothing here although the caller has it.
    EXPECT_EQ(Body(one.recipient->ComposeMessage()), "SPRING-24/");
    EXPECT_EQ(GetVariable("Coupon"), "the caller's");
    EXPECT_EQ(GetVariable("Only-Caller"), "kept");
}

TEST(RecipientComposition, PlaceholdersInARecipientsAddressOrNameAreNeverExpanded)
{
    JobStore store;
    ClearVariables();
    SetVariable("List-Name", "Weekly", false);
    SetVariable("List-Owner", "owner@example.org", false);
    OneRecipient one(store, NamesTemplate(), "$(List-Owner)", "$(List-Name)", SaveVariables());
    CMessage message = one.recipient->ComposeMessage();
    // Without a space the whole text is the first name, hence the empty third part.
    EXPECT_EQ(Body(message), "$(List-Name)|$(List-Name)||$(List-Owner)");
    EXPECT_EQ(message.GetToAddress(), "$(List-Owner)");
    EXPECT_EQ(message.GetToName(), "$(List-Name)");
}

TEST(RecipientComposition, OverridesReplaceTheirFieldsAndTheRecipientsMailboxIsKept)
{
    JobStore store;
    CMessage templateMessage = NamesTemplate();
    SetToOverride(templateMessage, "Archive <archive@example.org>");
    SetFromOverride(templateMessage, "Owner <owner@example.org>");
    SetSubjectOverride(templateMessage, "Copy for $(First-Name)");
    templateMessage.SetHeader(kSenderOverrideField, "sender@example.org");
    OneRecipient one(store, templateMessage, "ann@example.org", "ann lee");

    CMessage message = one.recipient->ComposeMessage();
    EXPECT_EQ(message.GetTo(), "Archive <archive@example.org>");
    // The override takes over To, so the recipient's real mailbox is kept in this field, with the
    // name as stored; the body below has it capitalized.
    EXPECT_EQ(message.GetHeader(kRecipientOverrideField), "ann lee <ann@example.org>");
    EXPECT_EQ(message.GetFrom(), "Owner <owner@example.org>");
    EXPECT_EQ(message.GetSubject(), "Copy for Ann");
    EXPECT_EQ(message.GetHeader("Sender"), "sender@example.org");
    // The override fields are instructions to the composer and must not remain in the finished
    // message.
    for (auto field : {kToOverrideField, kFromOverrideField, kSubjectOverrideField,
                       kSenderOverrideField})
        EXPECT_EQ(message.GetHeader(field), "") << field;
    EXPECT_EQ(Body(message), "Ann Lee|Ann|Lee|ann@example.org");
}

TEST(RecipientComposition, ATrackingIdOnlyWhenTheTemplateAsksForIt)
{
    JobStore store;
    CMessage templateMessage = NamesTemplate();
    templateMessage.SetSubject("Hello");
    templateMessage.SetBody("[$(Tracking-ID)]", false);
    OneRecipient plain(store, templateMessage, "ann@example.org", "Ann");
    CMessage untracked = plain.recipient->ComposeMessage();
    EXPECT_EQ(untracked.GetSubject(), "Hello");
    EXPECT_EQ(Body(untracked), "[]");

    SetShouldAddTrackingId(templateMessage, true);
    OneRecipient tracked(store, templateMessage, "max@example.org", "Max");
    CMessage message = tracked.recipient->ComposeMessage();
    const std::string body = Body(message);
    // Guards the substr below: a body of "[]" has size 2 and would give an empty id, and a shorter
    // one would make size() - 2 wrap around.
    ASSERT_GT(body.size(), 2u);
    const std::string id = body.substr(1, body.size() - 2);
    EXPECT_EQ(message.GetSubject(), "Hello [" + id + "]");
    // The id in the message must also be known to the engine's registry.
    EXPECT_TRUE(EngineRegistry::Instance().GetTrackingIds().Contains(id));
}

// One job holds a reply's recipient beside recipients of other mail of the same template: only
// the reply's message is marked, and a field the template sets itself stays as written.
TEST(RecipientComposition, OnlyAnAutomaticReplyIsMarkedAutoSubmitted)
{
    struct Case {
        const char* templateField; // nullptr: the template has no "Auto-Submitted"
        bool reply;
        const char* expected;
        const char* expectedForTheOther; // the job's other recipient, of the other kind
    };
    // A field of blanks counts as absent, so a reply still gets the mark. A field with text wins
    // for both recipients, whether they are replies or not.
    const Case cases[] = {
        {nullptr, true, "auto-replied", ""},
        {nullptr, false, "", "auto-replied"},
        {"  ", true, "auto-replied", ""},
        {"auto-replied; owner-email=\"owner@example.org\"", true,
         "auto-replied; owner-email=\"owner@example.org\"",
         "auto-replied; owner-email=\"owner@example.org\""},
        {"auto-generated", false, "auto-generated", "auto-generated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templateField ? c.templateField : "(none)") +
                     (c.reply ? ", reply" : ", other mail"));
        JobStore store;
        CMessage templateMessage = NamesTemplate();
        if (c.templateField)
            templateMessage.SetHeader("Auto-Submitted", c.templateField);
        ClearVariables();
        SetVariable("Coupon", "X", false);
        const std::string plain = SaveVariables();
        // The mark is kept among the current variables, so the plain archive has to be saved
        // before this call and the marked one after it. Clearing afterwards leaves the caller's
        // set empty, which the last check of the loop relies on.
        MarkVariablesAsAutomaticReply();
        const std::string marked = SaveVariables();
        ClearVariables();

        OneRecipient one(store, templateMessage, "ann@example.org", "Ann",
                         c.reply ? marked : plain);
        // Gets the opposite archive, so a mark leaking from one recipient to the other within the
        // job would show.
        one.job->AddRecipient("max@example.org", "Max", c.reply ? plain : marked, false);
        one.job->Save();
        JobDaemon::JobTemplateCache cache(store.signals);
        // Composing through the cache and through the recipient itself must give the same mark.
        EXPECT_EQ(cache.Compose(*one.recipient, *one.job).GetHeader("Auto-Submitted"),
                  c.expected);
        EXPECT_EQ(one.recipient->ComposeMessage().GetHeader("Auto-Submitted"), c.expected);
        std::unique_ptr<Recipient> other =
            store.Mapper().FindRecipient(one.job->GetRecipientIds().back());
        ASSERT_EQ(other->GetEmail(), "max@example.org");
        EXPECT_EQ(cache.Compose(*other, *one.job).GetHeader("Auto-Submitted"),
                  c.expectedForTheOther);
        EXPECT_TRUE(GetVariables().empty()) << "the mark stays with the recipient";
    }
}

TEST(RecipientComposition, TheCallersVariablesAreRestoredAfterAnError)
{
    JobStore store;
    ClearVariables();
    SetVariable("Keep", "1", false);

    // The last argument cannot be read as an archive, so composing throws; the caller's variables
    // have to come back on that path too.
    OneRecipient broken(store, NamesTemplate(), "ann@example.org", "Ann", "not an archive");
    EXPECT_ANY_THROW(broken.recipient->ComposeMessage());
    EXPECT_EQ(GetVariable("Keep"), "1");

    OneRecipient orphan(store, NamesTemplate(), "max@example.org", "Max");
    store.Mapper().DeleteJob(orphan.job->GetId(), false);
    orphan.job->SetModified(false);
    try {
        orphan.recipient->ComposeMessage();
        ADD_FAILURE() << "a recipient of a deleted job was composed";
    } catch (const JobDaemon::Exception& error) {
        EXPECT_STREQ(error.what(), "No such job.");
    }
    EXPECT_EQ(GetVariable("Keep"), "1");
    // Exactly one variable, so nothing of the failed recipients stayed behind.
    EXPECT_EQ(GetVariables().size(), 1u);
}

TEST(RecipientState, MovesBetweenTheJobsAccounts)
{
    JobStore store;
    OneRecipient one(store, NamesTemplate(), "ann@example.org", "Ann");
    Recipient& recipient = *one.recipient;
    EXPECT_EQ(recipient.GetOutAccountId(), "A");
    EXPECT_TRUE(recipient.MoveToNextOutAccount());
    EXPECT_EQ(recipient.GetOutAccountId(), "B");
    // At the last account the move is refused and the recipient stays on B; it does not wrap round
    // to A.
    EXPECT_FALSE(recipient.MoveToNextOutAccount());
    EXPECT_EQ(recipient.GetOutAccountId(), "B");

    // Copied while on B, so the copy still names an account that the job is about to drop.
    Recipient stray(recipient);
    one.job->SetOutAccountIds(StringList("C", " "));
    one.job->Save();
    // With B gone from the list there is no next account to find, but going to the first one still
    // works and leads to C.
    EXPECT_FALSE(stray.MoveToNextOutAccount()) << "B is no longer listed";
    stray.MoveToFirstOutAccount();
    EXPECT_EQ(stray.GetOutAccountId(), "C");
    EXPECT_TRUE(stray.IsModified());

    store.Mapper().DeleteJob(one.job->GetId(), false);
    one.job->SetModified(false);
    EXPECT_THROW(stray.MoveToFirstOutAccount(), JobDaemon::Exception);
}

TEST(RecipientBuffer, KeepsAddressesThatDifferInCaseAndFindsThemInAnyCase)
{
    JobDaemon::RecipientBuffer buffer;
    for (const char* email : {"Ann@Example.org", "ann@example.org", "bob@example.org"})
        buffer.AddCopy(Recipient(-1, 1, email, "", "", false, "A", {}, 0, false, nullptr));
    EXPECT_EQ(buffer.Size(), 3u);
    EXPECT_TRUE(buffer.ContainsEmail("ANN@example.ORG"));
    EXPECT_FALSE(buffer.ContainsEmail("eve@example.org"));
    std::vector<std::string> order;
    buffer.ForEach([&](Recipient& recipient) { order.push_back(recipient.GetEmail()); });
    // The relative order of the two spellings of ann is left open; bob has to come after both.
    EXPECT_EQ(order.back(), "bob@example.org");
}

TEST(JobTemplateCache, ReadsAJobsTemplateOncePerTickUntilItChanges)
{
    JobStore store;
    JobDaemon::JobTemplateCache cache(store.signals);
    OneRecipient one(store, NamesTemplate(), "ann@example.org", "Ann");
    one.job->AddRecipient("max@example.org", "Max", "", false);
    one.job->Save();
    std::vector<std::unique_ptr<Recipient>> recipients;
    for (std::int64_t id : one.job->GetRecipientIds())
        recipients.push_back(store.Mapper().FindRecipient(id));
    auto composeAll = [&] {
        std::vector<std::string> subjects;
        for (auto& recipient : recipients)
            subjects.push_back(cache.Compose(*recipient, *one.job).GetSubject());
        return subjects;
    };

    // Reads are counted from here, so any made while setting up do not matter.
    const int before = store.source.messageReads;
    EXPECT_THAT(composeAll(), testing::ElementsAre("For Ann", "For Max"));
    EXPECT_EQ(store.source.messageReads - before, 1);

    CMessage changed = NamesTemplate();
    changed.SetSubject("Changed for $(First-Name)");
    one.job->SetTemplateUri(store.templates.SaveNewTemplate(changed));
    one.job->Save();
    // The job now points to another template, which the cache notices without a signal: one more
    // read serves both recipients.
    EXPECT_THAT(composeAll(), testing::ElementsAre("Changed for Ann", "Changed for Max"));
    EXPECT_EQ(store.source.messageReads - before, 2);

    // The signal makes the cache drop its copy even though the job's template URI is the same,
    // hence the third read.
    store.signals.JobTemplateChanged(*one.job);
    composeAll();
    EXPECT_EQ(store.source.messageReads - before, 3);

    // This round is served from the copy read after the signal; the fourth read comes from the
    // round after Clear.
    composeAll();
    cache.Clear();
    composeAll();
    EXPECT_EQ(store.source.messageReads - before, 4);
}

} // namespace
