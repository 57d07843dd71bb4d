// What the member store reads of a subscriber record of the older list format (a record of the
// list store's table files, with custom fields kept in a separate database), so that it can turn
// one into a member record without depending on the list store or the upgrade. The upgrade hands
// its older records over through this interface.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace MemberDaemon {

// The lock of the table files a record lives in: held while several columns are read, so that no
// other thread or process changes the record in between. Re-entrant for the holding thread.
// BasicLockable, so std::unique_lock and std::lock_guard take it.
class ITableLock {
public:
    virtual ~ITableLock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// An ITableLock over any mutex with lock() and unlock(), which stays owned by the caller.
template <typename Mutex> class TableLockOf final : public ITableLock {
public:
    explicit TableLockOf(Mutex& mutex) : mutex_(mutex) {}
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

private:
    Mutex& mutex_;
};

// One older subscriber record. Every getter reads the record's current state (taking the table
// lock itself where it needs it); a caller that reads several holds GetTableLock() around them.
// Getters may throw when the stored data cannot be read.
class IOlderSubscriberRecord {
public:
    virtual ~IOlderSubscriberRecord() = default;

    virtual ITableLock& GetTableLock() const = 0;

    // Text columns 1 to 4: e-mail address, first name, middle name, last name.
    virtual std::string GetField1() const = 0;
    virtual std::string GetField2() const = 0;
    virtual std::string GetField3() const = 0;
    virtual std::string GetField4() const = 0;
    // Text column 7: the key of the current follow-up.
    virtual std::string GetField7() const = 0;

    virtual std::string GetNotes() const = 0;
    // Not 0 means the subscriber is inactive.
    virtual int GetStatus() const = 0;

    // Seconds since 1 January 1970 (UTC), stored as 32 bits and widened with their sign; 0 means
    // not set.
    virtual std::int64_t GetLastReplyAt() const = 0;
    virtual std::int64_t GetSubscribedAt() const = 0;
    virtual std::int64_t GetCurrentFollowUpAt() const = 0;
    virtual std::int64_t GetLastSentFollowUpAt() const = 0;

    virtual int GetCurrentFollowUpStatus() const = 0;
    virtual bool IsFollowUpStopped() const = 0;
    virtual std::string GetLastSentFollowUpId() const = 0;

    // The value of the custom field "__OptInHeaders"; "" when there is none.
    virtual std::string GetOptInHeaders() const = 0;
    // The subscriber's custom fields by name. Names that begin with "__" are the format's own
    // bookkeeping and never become member custom fields, whether or not they are left out here.
    virtual std::map<std::string, std::string> GetCustomFields() const = 0;
};

} // namespace MemberDaemon
