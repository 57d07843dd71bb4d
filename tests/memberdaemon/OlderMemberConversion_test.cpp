/*
 * Checks how a subscriber record of the older kind becomes a MemberRecord: texts are copied, epoch
 * seconds become local times, a zero time stays unset, and a failure gives null instead of an
 * exception. The tests feed the conversion a record held in memory, whose getters probe the table
 * lock from a second thread while the conversion reads. The same probe runs again afterwards to
 * show that the lock was let go. The fixture fixes the time zone around each test, so the expected
 * local times do not depend on the machine.
 */
#include "memberdaemon/OlderMemberConversion.h"

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/OlderSubscriberRecord.h"
#include "utility/process/NamedMutex.h"

#include "MemberTestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace pt = boost::posix_time;
using MemberDaemon::CreateMemberRecordFromOldMember;
using MemberDaemon::IOlderSubscriberRecord;
using MemberDaemon::ITableLock;
using MemberDaemon::MemberRecord;
using MemberDaemon::TableLockOf;

// The record's mutex and the probe must both use this name, or the probe would try an unrelated
// mutex and find it free every time.
const char* const TableMutexName = "OlderMemberConversionTest.Table";

// Whether a thread other than the caller can take the table mutex right now.
bool AnotherThreadCanLock()
{
    bool taken = false;
    // The probe needs a thread of its own, because a mutex that lets its holder lock it again
    // would look free to the thread that holds it. The join ends that thread before the result is
    // read, so the plain bool needs no guarding.
    std::thread([&taken] {
        NamedMutex mutex(TableMutexName);
        taken = mutex.try_lock();
        if (taken)
            mutex.unlock();
    }).join();
    return taken;
}

// The defaults describe an active member with no texts and no times set, so a test fills in only
// the values it is about.
struct OlderValues {
    std::string email, firstName, middleName, lastName, notes, currentFollowUpKey;
    int status = 0;
    std::int64_t lastReplyAt = 0, subscribedAt = 0, currentFollowUpAt = 0, lastSentFollowUpAt = 0;
    int currentFollowUpStatus = 0;
    bool followUpStopped = false;
    std::string lastSentFollowUpId, optInHeaders;
    std::map<std::string, std::string> customFields;
};

// An older record held in memory behind a real named mutex. It notes, at its first and its last
// column read, whether another thread could have taken the table lock, and can be told to fail
// the custom-field read as the older database does when it cannot be opened.
class OlderRecordInMemory final : public IOlderSubscriberRecord {
public:
    explicit OlderRecordInMemory(OlderValues values) : values_(std::move(values)) {}

    // Runs inside GetCustomFields after the lock has been noted, and whatever it throws leaves
    // that getter. Left empty, the read succeeds.
    std::function<void()> failCustomFields;
    // Gets one entry for each call of GetField1 and GetCustomFields, false meaning that the lock
    // was held. It is mutable because those getters are const.
    mutable std::vector<bool> lockFreeAtRead;

    ITableLock& GetTableLock() const override { return lock_; }
    std::string GetField1() const override
    {
        lockFreeAtRead.push_back(AnotherThreadCanLock());
        return values_.email;
    }
    std::string GetField2() const override { return values_.firstName; }
    std::string GetField3() const override { return values_.middleName; }
    std::string GetField4() const override { return values_.lastName; }
    std::string GetField7() const override { return values_.currentFollowUpKey; }
    std::string GetNotes() const override { return values_.notes; }
    int GetStatus() const override { return values_.status; }
    std::int64_t GetLastReplyAt() const override { return values_.lastReplyAt; }
    std::int64_t GetSubscribedAt() const override { return values_.subscribedAt; }
    std::int64_t GetCurrentFollowUpAt() const override { return values_.currentFollowUpAt; }
    std::int64_t GetLastSentFollowUpAt() const override { return values_.lastSentFollowUpAt; }
    int GetCurrentFollowUpStatus() const override { return values_.currentFollowUpStatus; }
    bool IsFollowUpStopped() const override { return values_.followUpStopped; }
    std::string GetLastSentFollowUpId() const override { return values_.lastSentFollowUpId; }
    std::string GetOptInHeaders() const override { return values_.optInHeaders; }
    std::map<std::string, std::string> GetCustomFields() const override
    {
        lockFreeAtRead.push_back(AnotherThreadCanLock());
        if (failCustomFields)
            failCustomFields();
        return values_.customFields;
    }

private:
    OlderValues values_;
    // Must stay declared before lock_, which is built from it: members are constructed in this
    // order and destroyed in reverse, so the mutex outlives the lock that refers to it.
    mutable NamedMutex mutex_{TableMutexName};
    mutable TableLockOf<NamedMutex> lock_{mutex_};
};

// Local time two hours east of UTC without summer time, so that local conversion shows.
class OlderMemberConversion : public testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied before setenv, which may invalidate the text getenv points to. An
        // empty optional means that TZ was not set at all, which TearDown must tell apart from an
        // empty value.
        if (const char* zone = std::getenv("TZ"))
            previousZone_ = zone;
        // POSIX counts this offset westwards, so -2 puts local time two hours ahead of UTC.
        setenv("TZ", "ZZZ-2", 1);
        // Makes the C library take up the changed variable, since not every local time function
        // rereads it by itself.
        tzset();
    }
    void TearDown() override
    {
        if (previousZone_)
            setenv("TZ", previousZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previousZone_;
};

pt::ptime At(int year, int month, int day, int hour, int minute, int second)
{
    return pt::ptime(boost::gregorian::date(year, month, day),
                     pt::time_duration(hour, minute, second));
}

TEST_F(OlderMemberConversion, CopiesEveryFieldUnderTheLockAndLeavesItUnmodified)
{
    OlderValues values;
    values.email = "ann@example.com";
    values.firstName = "Ann";
    values.middleName = "Marie";
    values.lastName = "M\xFCller"; // older texts are copied byte for byte
    values.notes = "met at the fair";
    values.currentFollowUpKey = "fu-key";
    values.lastReplyAt = 1000000000;                                     // 2001-09-09 01:46:40 UTC
    values.subscribedAt = -1;                                            // 1969-12-31 23:59:59 UTC
    values.currentFollowUpAt = std::numeric_limits<std::int32_t>::max(); // 2038-01-19 03:14:07 UTC
    values.currentFollowUpStatus = 3;
    values.followUpStopped = true;
    values.lastSentFollowUpId = "fu-9";
    values.optInHeaders = "Received: from host";
    // The two names beginning with underscores must not come back among the member's custom
    // fields; only City and Phone are expected below.
    values.customFields = {{"Phone", "555"},
                           {"City", "Berlin"},
                           {"__OptInHeaders", "Received: from host"},
                           {"__CustomID", "17"}};
    OlderRecordInMemory older(values);

    std::unique_ptr<MemberRecord> record = CreateMemberRecordFromOldMember(older);

    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetEmail(), "ann@example.com");
    EXPECT_EQ(record->GetFirstName(), "Ann");
    EXPECT_EQ(record->GetMiddleName(), "Marie");
    EXPECT_EQ(record->GetLastName(), "M\xFCller");
    EXPECT_EQ(record->GetNotes(), "met at the fair");
    // The status was left at 0, the one value that makes an active member.
    EXPECT_TRUE(record->IsActive());
    EXPECT_TRUE(record->IsFollowUpStopped());
    EXPECT_EQ(record->GetCurrentFollowUpId(), "fu-key");
    EXPECT_EQ(record->GetCurrentFollowUpStatus(), 3);
    // 1000000000 is 01:46:40 UTC, and two hours more give 03:46:40.
    EXPECT_EQ(record->GetLastReplyAt(), At(2001, 9, 9, 3, 46, 40));
    // One second before the epoch is a real time and not an unset one: 23:59:59 UTC on the last
    // day of 1969 becomes 01:59:59 on the next day.
    EXPECT_EQ(record->GetSubscribedAt(), At(1970, 1, 1, 1, 59, 59));
    EXPECT_EQ(record->GetCurrentFollowUpAt(), At(2038, 1, 19, 5, 14, 7));
    // This time was left at 0, so it stays unset even though the id beside it is copied.
    EXPECT_TRUE(record->GetLastSentFollowUpAt().is_not_a_date_time());
    EXPECT_EQ(record->GetLastSentFollowUpId(), "fu-9");
    EXPECT_EQ(record->GetOptInHeaders(), "Received: from host");
    using Fields = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(record->GetCustomFields(), (Fields{{"City", "Berlin"}, {"Phone", "555"}}));
    EXPECT_FALSE(record->IsModified());
    EXPECT_EQ(record->GetId(), 0);
    EXPECT_EQ(record->GetOwnerId(), "");

    // Exactly two entries, so the test also fails if the conversion reads the address or the
    // custom fields more than once.
    EXPECT_EQ(older.lockFreeAtRead, (std::vector<bool>{false, false}));
    // The older record still exists here, so the lock was freed by the conversion and not by the
    // destruction of the mutex.
    EXPECT_TRUE(AnotherThreadCanLock());
}

TEST_F(OlderMemberConversion, AnyStatusButZeroMakesAnInactiveMember)
{
    // The -1 would catch a check that takes only positive values for inactive.
    for (auto [status, active] : {std::pair{0, true}, {1, false}, {2, false}, {-1, false}}) {
        OlderValues values;
        values.status = status;
        OlderRecordInMemory older(values);
        std::unique_ptr<MemberRecord> record = CreateMemberRecordFromOldMember(older);
        ASSERT_NE(record, nullptr) << "status " << status;
        EXPECT_EQ(record->IsActive(), active) << "status " << status;
    }
}

TEST_F(OlderMemberConversion, ZeroTimesStayUnsetRatherThanTakingTheClocksTime)
{
    // With the clock at a known time in 2020, a time wrongly filled from it would show as a date
    // below.
    membertest::FixedClock clock(At(2020, 5, 6, 7, 8, 9));
    OlderRecordInMemory older(OlderValues{});
    std::unique_ptr<MemberRecord> record = CreateMemberRecordFromOldMember(older);

    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->GetLastReplyAt().is_not_a_date_time());
    EXPECT_TRUE(record->GetSubscribedAt().is_not_a_date_time());
    EXPECT_TRUE(record->GetCurrentFollowUpAt().is_not_a_date_time());
    EXPECT_TRUE(record->GetLastSentFollowUpAt().is_not_a_date_time());
}

TEST_F(OlderMemberConversion, AFailureGivesNullAndFreesTheLock)
{
    struct Case {
        const char* what;
        std::int64_t lastSentFollowUpAt;
        std::function<void()> failCustomFields;
    };
    // The int 42 would slip past a handler for std::exception alone. The greatest 64-bit count
    // gives a year too large for the C calendar structure, while 400000000000 seconds fits there
    // but falls near the year 14645, past the year 9999 at which Boost's dates end.
    const std::vector<Case> cases = {
        {"unreadable custom fields", 0,
         [] { throw std::runtime_error("the custom-field database cannot be opened"); }},
        {"an exception of no standard type", 0, [] { throw 42; }},
        {"a time beyond the calendar", std::numeric_limits<std::int64_t>::max(), nullptr},
        {"a time beyond the calendar's years", 400000000000LL, nullptr},
    };
    for (const Case& failure : cases) {
        OlderValues values;
        values.email = "bob@example.com";
        values.lastSentFollowUpAt = failure.lastSentFollowUpAt;
        OlderRecordInMemory older(values);
        // The cases with a bad time pass nullptr, which makes an empty function, so their
        // custom-field read does not fail.
        older.failCustomFields = failure.failCustomFields;

        EXPECT_EQ(CreateMemberRecordFromOldMember(older), nullptr) << failure.what;
        EXPECT_TRUE(AnotherThreadCanLock()) << failure.what;
    }
}

} // namespace
