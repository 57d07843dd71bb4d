/*
 * Checks the links between CSubject and CObserver: attaching, notifying in order, and unlinking
 * when either side goes away. The observers write their names to a journal that a test shares
 * among them, so the journal's content and order show who was called. Their result and action
 * members let a test make an update fail, throw or change the subject in the middle of a
 * notification. An observer is detached while its own update runs and attached again afterwards,
 * which the throwing and the recursive tests rely on.
 */
#include "utility/runtime/Observer.h"

#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records each update in a shared journal and runs an optional action.
class RecordingObserver : public CObserver {
public:
    // The journal is held by reference and must outlive the observer.
    RecordingObserver(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal)
    {
    }

    // What Update returns; false makes the whole Notify report failure without stopping it.
    bool result = true;
    std::function<void(CSubject*)> action;

    bool Update(CSubject* subject) override
    {
        // Recorded before the action runs, so an update that throws or notifies again still
        // appears, and appears ahead of the updates it causes.
        journal_.push_back(name_);
        if (action)
            action(subject);
        return result;
    }

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

} // namespace

TEST(Observer, AttachIsUniqueAndNotifyCallsEveryObserverInOrder)
{
    std::vector<std::string> journal;
    CSubject subject;
    RecordingObserver first("first", journal), second("second", journal), third("third", journal);
    EXPECT_TRUE(subject.Notify()) << "no observers is success";

    subject.Attach(&first);
    subject.Attach(&second);
    // A second attach of the same observer adds no second call and doesn't move it behind the
    // second one.
    subject.Attach(&first);
    subject.Attach(&third);
    second.result = false;

    EXPECT_FALSE(subject.Notify());
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "third"}))
        << "each once, and every one also after a failure";

    journal.clear();
    subject.Detach(&first);
    EXPECT_FALSE(subject.IsAttached(&first));
    EXPECT_FALSE(subject.Notify()) << "second still fails";
    EXPECT_EQ(journal, (std::vector<std::string>{"second", "third"}))
        << "order survives a complete notification";
    // A null observer is refused with an exception, whereas a null subject passed to
    // HandleNotification gives false and an error message.
    EXPECT_THROW(subject.Attach(nullptr), std::runtime_error);
}

TEST(Observer, ThrowingUpdateIsAttachedAgainAndEndsTheWalk)
{
    std::vector<std::string> journal;
    CSubject subject;
    RecordingObserver thrower("thrower", journal), after("after", journal);
    thrower.action = [](CSubject*) { throw std::logic_error("update failed"); };
    subject.Attach(&thrower);
    subject.Attach(&after);

    EXPECT_THROW(subject.Notify(), std::logic_error);
    // The exception leaves Notify before the second observer is reached, yet both links must still
    // be there afterwards.
    EXPECT_EQ(journal, std::vector<std::string>{"thrower"});
    EXPECT_TRUE(subject.IsAttached(&thrower));
    EXPECT_TRUE(subject.IsAttached(&after));
}

TEST(Observer, UpdatesThatChangeTheSubjectDuringNotification)
{
    std::vector<std::string> journal;
    CSubject subject;
    RecordingObserver recursive("recursive", journal), newcomer("newcomer", journal);
    auto doomed = std::make_unique<RecordingObserver>("doomed", journal);
    auto detached = std::make_unique<RecordingObserver>("detached", journal);

    // The outer Notify calls this first. Its inner Notify reaches the doomed and the detached
    // observer, which are then destroyed and detached, and a newcomer is added. Back in the outer
    // walk nobody is left to call, so the journal holds three names.
    recursive.action = [&](CSubject* notifier) {
        // Being detached during its own update is what keeps the inner Notify from recursing
        // without end.
        EXPECT_FALSE(notifier->IsAttached(&recursive));
        notifier->Notify(); // reaches the others, not the updating observer itself
        notifier->Attach(&newcomer);
        // Destroys an observer the outer walk has yet to reach; the walk must not follow a stale
        // pointer to it.
        doomed.reset();
        notifier->Detach(detached.get());
    };
    subject.Attach(&recursive);
    subject.Attach(doomed.get());
    subject.Attach(detached.get());

    subject.Notify();
    EXPECT_EQ(journal, (std::vector<std::string>{"recursive", "doomed", "detached"}))
        << "the inner notification only; the newcomer, the destroyed and the detached observer "
           "are not called by the outer one";
    EXPECT_TRUE(subject.IsAttached(&newcomer));
    EXPECT_FALSE(subject.IsAttached(detached.get())) << "a detach during the walk stays";
}

TEST(Observer, EitherSideMayBeDestroyedFirst)
{
    std::vector<std::string> journal;
    auto subject = std::make_unique<CSubject>();
    auto other = std::make_unique<CSubject>();
    auto observer = std::make_unique<RecordingObserver>("observer", journal);
    subject->Attach(observer.get());
    other->Attach(observer.get());

    // The observer's destructor must remove it from both subjects, so notifying afterwards calls
    // nobody and counts as success.
    observer.reset();
    EXPECT_TRUE(subject->Notify());
    EXPECT_TRUE(journal.empty());

    RecordingObserver survivor("survivor", journal);
    subject->Attach(&survivor);
    other->Attach(&survivor);
    // The subject goes first this time. The survivor must forget it and stay linked to the other
    // one.
    subject.reset();
    other->Notify();
    EXPECT_EQ(journal, std::vector<std::string>{"survivor"});
    other.reset();
    // The survivor's destructor runs at the end of the test; with a dangling subject it would
    // touch freed memory, which the sanitizer build reports.

    CSubject copied;
    copied.Attach(&survivor);
    CSubject copy(copied);
    EXPECT_FALSE(copy.IsAttached(&survivor)) << "links are not copied";
}

TEST(Observer, NullSubjectIsAnInternalError)
{
    std::vector<std::string> journal;
    RecordingObserver observer("observer", journal);
    // Clears any earlier message, so the text found below comes from this call.
    ClearLastErrorMessage();
    // Fails before Update is reached, hence the empty journal.
    EXPECT_FALSE(observer.HandleNotification(nullptr));
    EXPECT_NE(GetLastErrorMessage().find("An internal error has occurred"), std::string::npos);
    EXPECT_TRUE(journal.empty());
}
