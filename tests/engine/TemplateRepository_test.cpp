// The template repository over real messages.db3 files: the faces of the job store, the
// messenger and the list records, the factory's temporary repositories, and CMessageTemplate.
#include "engine/TemplateRepository.h"

#include "datalayer/CMessageTemplate.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a template repository against a fresh messages.db3 in a scratch folder. The tests save
// small messages and keep the returned URI as the key. They then read back through the repository,
// an opened template object or a CMessageTemplate bound to that repository, so changes made
// through one path must show in another. Messages load on the first read and reach the file on a
// save, which is why the order of reading, changing, saving and deleting matters in these tests.
CMessage MakeMessage(const std::string& subject, const std::string& body)
{
    CMessage message;
    message.SetSubject(subject);
    message.SetFrom("Ann <ann@example.com>");
    message.SetBody(body, false);
    return message;
}

// Counts through a second mapper on the same file, so the result shows what was stored and not
// what the repository holds in memory. The repository opens again at its next call, so a test can
// go on using it after a count.
int RowCount(TemplateRepository& repository, const fs::path& path)
{
    repository.Close(); // the count comes from a connection of its own
    SqliteTemplateMapper reader(path, nullptr);
    return reader.ExecuteInt("SELECT count (*) FROM templates;");
}

// Compares the whole message text, which EXPECT_THROW cannot do. An exception not derived from
// std::exception passes through and fails the test.
void ExpectRaises(const std::function<void()>& work, const std::string& text)
{
    try {
        work();
        ADD_FAILURE() << "no exception; expected: " << text;
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), text);
    }
}

class Repository : public testing::Test {
protected:
    fs::path path_ = testsupport::MakeScratchFolder("repository") / "messages.db3";
    // Declared after path_ because members are initialised in declaration order and this one reads
    // the path.
    TemplateRepository repository_{path_};
};

TEST_F(Repository, ASavedMessageReadsBackWithItsSubject)
{
    CMessage message = MakeMessage("Welcome – Grüße", "Hello there\n");
    std::string uri = repository_.SaveNewTemplate(message);

    EXPECT_EQ(uri.size(), 38u);
    CMessage stored = repository_.GetTemplateMessage(uri);
    // The expected text goes through Parse once, because a stored message comes back in parsed
    // form: the body "Hello there\n" returns without its line end.
    CMessage parsedOnce;
    parsedOnce.Parse(message.GetText());
    EXPECT_EQ(stored.GetText(), parsedOnce.GetText());
    EXPECT_EQ(stored.GetBody(), "Hello there");
    EXPECT_EQ(stored.GetSubject(), "Welcome – Grüße");
    EXPECT_EQ(repository_.GetTemplateSubject(uri), "Welcome – Grüße");
    EXPECT_NE(repository_.SaveNewTemplate(message), uri) << "every save gets its own URI";
}

TEST_F(Repository, AnUnknownUriRaisesForTheJobStoreAndOpensEmptyForRecords)
{
    ExpectRaises([&] { repository_.GetTemplateMessage("{made-up}"); }, "No such template.");
    // The subject lookup answers an unknown URI with an empty text instead of raising, and neither
    // lookup adds a row.
    EXPECT_EQ(repository_.GetTemplateSubject("{made-up}"), "");
    EXPECT_EQ(RowCount(repository_, path_), 0);

    std::unique_ptr<DataLayer::ITemplate> opened = repository_.OpenTemplate("{made-up}");
    EXPECT_EQ(RowCount(repository_, path_), 0) << "opening reads nothing";
    EXPECT_EQ(opened->GetMessage().GetText(), CMessage().GetText());
    EXPECT_EQ(RowCount(repository_, path_), 1) << "the first read makes the row";
    // The same URI raised at the start of the test; the row made by the first read is what lets it
    // resolve now.
    EXPECT_NO_THROW(repository_.GetTemplateMessage("{made-up}"));
}

TEST_F(Repository, ADeletedTemplateKeepsItsLoadedMessage)
{
    std::string uri = repository_.SaveNewTemplate(MakeMessage("Kept", "text"));
    std::unique_ptr<DataLayer::ITemplate> opened = repository_.OpenTemplate(uri);
    // This read has to come before the delete: it loads the message that the object then keeps
    // after its row is gone.
    EXPECT_EQ(opened->GetMessage().GetSubject(), "Kept");

    std::vector<std::string> removed;
    repository_.GetSignals().TemplateRemoved.connect(
        [&removed](const std::string& each) { removed.push_back(each); });
    opened->Delete();

    EXPECT_EQ(removed, std::vector<std::string>{uri});
    EXPECT_EQ(opened->GetMessage().GetSubject(), "Kept");
    ExpectRaises([&] { repository_.GetTemplateMessage(uri); }, "No such template.");
}

TEST_F(Repository, SavingAnUntouchedTemplateKeepsItsText)
{
    std::string uri = repository_.SaveNewTemplate(MakeMessage("Stored", "text"));
    // The message was never read here, so the save must not put an empty one over the stored
    // "Stored".
    repository_.OpenTemplate(uri)->Save();
    EXPECT_EQ(repository_.GetTemplateSubject(uri), "Stored");
}

TEST_F(Repository, ChangesThroughATemplateAreSavedAndAnnounced)
{
    std::string uri = repository_.SaveNewTemplate(MakeMessage("Old", "text"));
    std::vector<std::string> changed;
    repository_.GetSignals().TemplateChanged.connect(
        [&changed](const std::string& each) { changed.push_back(each); });

    std::unique_ptr<DataLayer::ITemplate> opened = repository_.OpenTemplate(uri);
    opened->GetMessage().SetSubject("New");
    // Cloned between the change and the save, so the clone is made from an object with an unsaved
    // subject.
    std::unique_ptr<DataLayer::ITemplate> clone = opened->Clone();
    opened->Save();

    // One entry means that the save announced the change once and that setting the subject
    // announced nothing.
    EXPECT_EQ(changed, std::vector<std::string>{uri});
    EXPECT_EQ(repository_.GetTemplateSubject(uri), "New");
    EXPECT_EQ(clone->GetMessage().GetSubject(), "New") << "the clone took the loaded message";
    EXPECT_EQ(clone->GetUri(), uri);
}

TEST_F(Repository, TemplatesOfATemporaryRepositoryMoveIntoTheMainOne)
{
    fs::path temporaryPath = testsupport::MakeScratchFolder("batch") / "messages.db3";
    std::unique_ptr<DeliveryDaemon::ITemplateStore> temporary =
        repository_.GetFactory().Open(temporaryPath);
    EXPECT_EQ(&temporary->GetFactory(), &repository_.GetFactory()) << "one factory per process";
    std::vector<std::string> uris;
    for (const char* subject : {"one", "two", "three"})
        uris.push_back(temporary->SaveNewTemplate(MakeMessage(subject, subject)));

    int progress = 0;
    // The copy keeps the URIs, so those handed out by the temporary store resolve in the main one
    // below. Progress is called once per template, here three times. Copying must come before the
    // removal, which deletes the temporary file itself.
    repository_.CopyTemplatesFrom(*temporary, [&progress] { ++progress; });
    temporary->RemoveAllTemplates();

    EXPECT_EQ(progress, 3);
    EXPECT_EQ(repository_.GetTemplateMessage(uris[0]).GetSubject(), "one");
    EXPECT_EQ(repository_.GetTemplateMessage(uris[2]).GetSubject(), "three");
    EXPECT_FALSE(fs::exists(temporaryPath));
}

TEST_F(Repository, CopyingFromAnotherKindOfStoreIsRefused)
{
    // A store that is not a TemplateRepository. Its GetFactory has no factory to refer to, so it
    // throws an int; a copy that asked for it would fail the test with the wrong exception type.
    struct OtherStore : DeliveryDaemon::ITemplateStore {
        std::string SaveNewTemplate(const CMessage&) override { return {}; }
        void RemoveAllTemplates() override {}
        void CopyTemplatesFrom(ITemplateStore&, const Progress&) override {}
        DeliveryDaemon::ITemplateStoreFactory& GetFactory() override { throw 0; }
    } other;
    EXPECT_THROW(repository_.CopyTemplatesFrom(other, {}), std::invalid_argument);
}

TEST_F(Repository, WorksOnAfterClose)
{
    std::string uri = repository_.SaveNewTemplate(MakeMessage("before", "x"));
    repository_.Close();
    EXPECT_EQ(repository_.GetTemplateSubject(uri), "before");
    EXPECT_FALSE(repository_.SaveNewTemplate(MakeMessage("after", "y")).empty());
}

TEST_F(Repository, MessageTemplatesOfReadOnlyRecordsCannotBeWritten)
{
    std::string uri = repository_.SaveNewTemplate(MakeMessage("Original", "x"));
    CMessageTemplate readOnly(uri, true, repository_);
    // A read-only record still hands out a message that can be changed; the change stays in the
    // object, and the refusal comes at Save and Delete.
    readOnly.GetMessage().SetSubject("Changed");

    ExpectRaises([&] { readOnly.Save(); },
                 "Internal error: Attempt to save readonly CMessageTemplate instance.");
    ExpectRaises([&] { readOnly.Delete(); },
                 "Internal error: Attempt to delete readonly message template.");
    EXPECT_EQ(repository_.GetTemplateSubject(uri), "Original");
    EXPECT_NO_THROW(repository_.GetTemplateMessage(uri));
}

TEST_F(Repository, MessageTemplateCopiesAreIndependent)
{
    std::string uri = repository_.SaveNewTemplate(MakeMessage("Original", "x"));
    CMessageTemplate first(uri, false, repository_);
    EXPECT_EQ(first.GetMessage().GetSubject(), "Original");

    // Copied after the first object loaded its message, so the copy needs a message of its own; a
    // shared one would turn "Original" into "Copy" in both.
    CMessageTemplate copy = first;
    copy.GetMessage().SetSubject("Copy");
    EXPECT_EQ(first.GetMessage().GetSubject(), "Original");
    EXPECT_EQ(copy.GetUri(), uri);

    CMessageTemplate other(repository_.SaveNewTemplate(MakeMessage("Other", "y")), true,
                           repository_);
    // Assignment replaces the URI, the read-only flag and the message together. The save therefore
    // succeeds and writes "Copy" to the first template's row, not to the row of "Other".
    other = copy;
    EXPECT_FALSE(other.IsReadOnly());
    EXPECT_EQ(other.GetMessage().GetSubject(), "Copy");
    other.Save();
    EXPECT_EQ(repository_.GetTemplateSubject(uri), "Copy");

    first.Delete();
    ExpectRaises([&] { repository_.GetTemplateMessage(uri); }, "No such template.");
}

} // namespace
