// ReceiveDaemon::Message: one downloaded message as the inbox of incoming.db3 keeps it, with its
// flag bits. A value type; copies are independent.
//
// The modified mark tells the store's walks which messages a visitor changed: setting the text,
// the UID, the received time or the flags sets it; the POP number and the id do not.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace ReceiveDaemon {

class Message {
public:
    // Flag bits of a stored message.
    enum Flag : std::int32_t {
        RemoveFromServer = 1, // to be deleted from the server
        Recognised = 2,       // triggered an action of a list's rules
        KeepInStore = 4,      // set by no operation; such a message is never purged
        Processed = 8,        // every list has been run over it
        // Stored cut at the size limit: the server keeps the only whole copy, so the message is
        // never deleted from it.
        CutAtSizeLimit = 16,
    };

    Message() = default;
    // The file's whole text (CR LF read as LF) becomes the message text. Throws Exception
    // "Error loading message from <path>" when the file cannot be read.
    explicit Message(const std::filesystem::path& file);

    const std::string& GetMime() const { return mime_; }
    void SetMime(std::string mime);

    std::int32_t GetFlags() const { return flags_; }
    // Replaces every flag bit.
    void AssignFlags(std::int32_t flags);
    // Adds the bits to those already set.
    void SetFlags(std::int32_t bits);
    // True when every one of the bits is set.
    bool HasFlags(std::int32_t bits) const { return (flags_ & bits) == bits; }

    std::int64_t GetId() const { return id_; }
    void SetId(std::int64_t id) { id_ = id; }

    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    const std::string& GetUid() const { return uid_; }
    void SetUid(std::string uid);

    std::int32_t GetPopNumber() const { return popNumber_; }
    void SetPopNumber(std::int32_t number) { popNumber_ = number; }

    const boost::posix_time::ptime& GetReceivedAt() const { return receivedAt_; }
    void SetReceivedAt(const boost::posix_time::ptime& time);

private:
    std::string mime_;
    std::int32_t flags_ = 0;
    std::int64_t id_ = -1; // -1 while not saved
    bool modified_ = false;
    std::string uid_;
    std::int32_t popNumber_ = 0;
    boost::posix_time::ptime receivedAt_; // not-a-date-time until set
};

} // namespace ReceiveDaemon
