// Messages and address lists of rules and follow-ups in memory: when saving writes a template,
// the private tracking-id field, parsing and joining address lists, and matching addresses
// literally and by pattern with merge variables in the entries.
#include "datalayer/CAddressesInMem.h"
#include "datalayer/CMessageInMem.h"
#include "datalayer/MergeVariables.h"
#include "datalayer/PrivateHeaders.h"

#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using DataLayer::CAddressesInMem;
using DataLayer::CMessageInMem;

// Templates kept as MIME texts by URI; every save is counted.
class CountingStore : public DataLayer::ITemplateStore {
public:
    // Filled only by a save or by the test itself, so it shows what was really written, not what a
    // message holds in memory.
    std::map<std::string, std::string> texts;
    // URIs in the order of saving, repeats included; an empty list proves that nothing was
    // written.
    std::vector<std::string> saves;

    std::unique_ptr<DataLayer::ITemplate> OpenTemplate(const std::string& uri) override
    {
        // The template keeps a reference to this store, so the store must outlive it. A URI
        // without a text opens as an empty message, not as an error.
        auto opened = std::make_unique<Template>(*this, uri);
        // Asked first because operator[] would otherwise add an empty text for an unknown URI.
        if (texts.count(uri))
            opened->message.Parse(texts[uri]);
        return opened;
    }

private:
    struct Template : DataLayer::ITemplate {
        Template(CountingStore& owner, std::string id) : store(owner), uri(std::move(id)) {}
        std::unique_ptr<ITemplate> Clone() const override
        {
            // The clone gets its own copy of the message but refers to the same store, so its
            // saves are counted there too.
            return std::make_unique<Template>(*this);
        }
        void Save() override
        {
            // The message becomes text only here; edits made before a save do not show in texts.
            store.texts[uri] = message.GetText();
            store.saves.push_back(uri);
        }
        void Delete() override { store.texts.erase(uri); }
        std::string GetUri() const override { return uri; }
        const CMessage& GetMessage() const override { return message; }
        CMessage& GetMessage() override { return message; }
        void SetMessage(const CMessage& replacement) override { message = replacement; }

        CountingStore& store;
        std::string uri;
        CMessage message;
    };
};

// The text is put in directly, so the store starts with an empty list of saves.
CountingStore StoreWithReply()
{
    CountingStore store;
    CMessage reply;
    reply.SetSubject("Welcome");
    reply.SetBody("Hello", false);
    store.texts["{reply}"] = reply.GetText();
    return store;
}

class InMemoryMessage : public testing::Test {
protected:
    // Parses the saved text afresh, so a body changed only in memory cannot pass. The at() throws
    // when nothing was stored under the URI.
    std::string StoredBody(const std::string& uri)
    {
        CMessage message;
        message.Parse(store_.texts.at(uri));
        return message.GetBody();
    }

    // Must stay ahead of the two templates, whose constructors take it.
    CountingStore store_ = StoreWithReply();
    CMessageTemplate reply_{"{reply}", false, store_};
    CMessageTemplate otherReply_{"{other}", false, store_};
};

TEST_F(InMemoryMessage, SavedUnchangedIntoItsOwnTemplateWritesNothing)
{
    CMessageInMem message(reply_);
    // An edit through the reference does not mark the message as modified, so the Save below has
    // nothing to write; SetBody further down does mark it.
    message.GetMessage().SetSubject("edited through the reference only");
    message.Save();
    EXPECT_TRUE(store_.saves.empty());

    message.SetBody("New body", false);
    EXPECT_TRUE(message.IsModified());
    message.SaveTo(reply_);
    EXPECT_EQ(store_.saves, std::vector<std::string>{"{reply}"});
    EXPECT_EQ(StoredBody("{reply}"), "New body");
    EXPECT_FALSE(message.IsModified());
}

TEST_F(InMemoryMessage, SavedIntoAnotherTemplateAlwaysWrites)
{
    CMessageInMem message(reply_);
    // The message is unmodified, but its content is not in the other template yet, so the write
    // cannot be skipped as it is for its own.
    message.SaveTo(otherReply_);
    EXPECT_EQ(store_.saves, std::vector<std::string>{"{other}"});
    EXPECT_EQ(StoredBody("{other}"), "Hello");

    CMessageInMem standalone;
    standalone.GetMessage().SetBody("Built without a template", false);
    standalone.SaveTo(otherReply_);
    EXPECT_EQ(StoredBody("{other}"), "Built without a template");
}

TEST_F(InMemoryMessage, TheTrackingIdInstructionIsAnEdit)
{
    CMessageInMem message(reply_);
    message.SetShouldAddTrackingId(true);
    EXPECT_TRUE(message.IsModified());
    EXPECT_TRUE(GetShouldAddTrackingId(message.GetMessage()));
    message.Save();
    CMessage stored;
    stored.Parse(store_.texts.at("{reply}"));
    // Read by its literal name from the stored text, so both the field name and the value "YES"
    // are held fixed for saved templates.
    EXPECT_EQ(stored.GetHeader("X-Zqk-Should-Add-Tracking-Id"), "YES");

    message.SetShouldAddTrackingId(false);
    EXPECT_FALSE(GetShouldAddTrackingId(message.GetMessage()));
}

TEST_F(InMemoryMessage, AReadOnlyTargetRefusesAndTheEditStays)
{
    // Same URI as reply_, but opened read-only. The refusal has to come before the store is
    // touched and before the modified mark is cleared, or the edit would be lost.
    CMessageTemplate readOnly("{reply}", true, store_);
    CMessageInMem message(readOnly);
    message.SetBody("Changed", false);
    EXPECT_THROW(message.Save(), CZqkException);
    EXPECT_TRUE(message.IsModified());
    EXPECT_TRUE(store_.saves.empty());
}

TEST(InMemoryMessageWithoutTemplate, HasNoUriToSaveTo)
{
    CMessageInMem message;
    EXPECT_THROW(message.Save(), CZqkException);
    EXPECT_THROW(message.GetTemplateUri(), CZqkException);
    CMessage source;
    source.SetSubject("Copied");
    // Without a template a message can still be filled, and replacing it whole counts as an edit.
    message.SetMessage(source);
    EXPECT_EQ(message.GetMessage().GetSubject(), "Copied");
    EXPECT_TRUE(message.IsModified());
}

TEST(PrivateHeaders, OverridesAndTheTrackingIdField)
{
    CMessage message;
    SetToOverride(message, "Ann <ann@a.b>");
    SetSubjectOverride(message, "Re: $(Original-Subject)");
    EXPECT_EQ(GetToOverride(message), "Ann <ann@a.b>");
    EXPECT_EQ(message.GetHeader("X-Zqk-Subject-Override"), "Re: $(Original-Subject)");
    EXPECT_EQ(GetFromOverride(message), "");
    // An empty override reads back just like one never set, as the From override above does.
    SetToOverride(message, "");
    EXPECT_EQ(message.GetHeader("X-Zqk-To-Override"), "");

    EXPECT_FALSE(GetShouldAddTrackingId(message)) << "absent";
    message.SetHeader("X-Zqk-Should-Add-Tracking-Id", "yes");
    EXPECT_FALSE(GetShouldAddTrackingId(message)) << "letter case counts";
    // The setter has to win over the "yes" already in the field.
    SetShouldAddTrackingId(message, true);
    EXPECT_TRUE(GetShouldAddTrackingId(message));
}

TEST(AddressList, KeepsTheBareAddressesInOrder)
{
    // Commas and semicolons both separate, the blank entry between them is dropped, and the
    // display name goes: two addresses remain.
    CAddressesInMem list("Ann Lee <ann@example.com>, ; bob@example.org");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "ann@example.com");
    EXPECT_EQ(list[1], "bob@example.org");
    EXPECT_EQ(list.ToText(), "ann@example.com;bob@example.org");
    EXPECT_EQ(CAddressesInMem().ToText(), "");
    // Merge variables stay unexpanded in the list and its text; they are replaced only when
    // matching.
    EXPECT_EQ(CAddressesInMem("$(Email); ann@example.com").ToText(), "$(Email);ann@example.com");
}

struct MatchCase {
    const char* entry;
    const char* address;
    bool isRegex;
    bool matches;
};

TEST(AddressList, MatchesLiterallyOrByWholePattern)
{
    // Variables are shared by the whole process, so values left by another test must go first.
    ClearVariables();
    SetVariable("Email", "list.owner+x@example.com", false);
    SetVariable("Domain", "example.com", false);
    const std::vector<MatchCase> cases = {
        {"Ann@Example.com", "ann@example.com", false, true},
        {"Ann@Example.com", "ann@example.com", true, false},
        {".*@example\\.com", "bob@example.com", true, true},
        {".*@example\\.com", "bob@example.com.evil.org", true, false},
        {"$(Email)", "LIST.OWNER+X@example.com", false, true},
        {"$(Sender-Email)", "list.owner+x@example.com", true, true},
        {"$(Sender-Email)", "list.ownerrrx@example.com", true, false},
        {".*@$(Domain)", "bob@example.com", true, true},
        {".*@$(Domain)", "bob@exampleXcom", true, false},
    };
    for (const MatchCase& row : cases) {
        CAddressesInMem list;
        list.push_back(row.entry);
        EXPECT_EQ(list.IsMatch(0, row.address, row.isRegex), row.matches)
            << row.entry << " ~ " << row.address << (row.isRegex ? " (pattern)" : "");
        // Expansion must work on a copy, since the same entry may be matched again after the
        // variables change.
        EXPECT_EQ(list[0], row.entry) << "the entry itself stays";
    }
}

TEST(AddressList, ABrokenPatternIsReportedWithItsText)
{
    CAddressesInMem list;
    list.push_back("(unclosed@example.com");
    try {
        list.IsMatch(0, "a@example.com", true);
        FAIL() << "no error";
    } catch (const CZqkException& error) {
        // rfind with position 0 finds the text only at the very start, giving 0. What follows the
        // colon is left open.
        EXPECT_EQ(std::string(error.what())
                      .rfind("Invalid regular expression \"(unclosed@example.com\": ", 0),
                  0u)
            << error.what();
    }
    // With isRegex false the same entry is never read as a pattern, so the parenthesis is an
    // ordinary character and letter case is ignored.
    EXPECT_TRUE(list.IsMatch(0, "(UNCLOSED@example.com", false)) << "still usable literally";
}

} // namespace
