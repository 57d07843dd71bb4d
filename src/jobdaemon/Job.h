// A job: one message template to be sent to a set of recipients through a preferred order of
// outgoing accounts. Every part of the program handles jobs through this interface; JobImpl.h
// implements it over the job mapper.
//
// A job object is a working copy of one row of the jobs table: setters change the object and
// mark it modified, and nothing reaches the database before Save, except new recipients, which
// are written in batches as they are added. Counts and recipient lookups go to the database; the
// other fields are those of the object, which is never refreshed.
#pragma once

#include "jobdaemon/Recipient.h"
#include "mime/Message.h"
#include "utility/text/StringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace JobDaemon {

class Job {
public:
    // The one stored flag: the scheduler selects recipients of active jobs only.
    static constexpr int ActiveFlag = 4;

    using RecipientFunction = std::function<void(Recipient&)>;

    virtual ~Job() = default;

    // (flags AND mask) equals mask.
    virtual bool HasFlags(const int mask) const = 0;
    virtual void SetFlags(const int mask) = 0;
    virtual void ClearFlags(const int mask) = 0;

    virtual std::int64_t GetId() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual std::string GetName() const = 0;
    virtual void SetTemplateUri(const std::string& uri) = 0;
    virtual std::string GetTemplateUri() const = 0;
    // The accounts the job may send through, in order of preference.
    virtual void SetOutAccountIds(const StringList& ids) = 0;
    virtual StringList GetOutAccountIds() const = 0;
    // The mailing lists the job was made for.
    virtual void SetSourceListGuids(const StringList& guids) = 0;
    virtual StringList GetSourceListGuids() const = 0;
    virtual void SetReturnPath(const std::string& returnPath) = 0;
    virtual std::string GetReturnPath() const = 0;

    // Buffers a new recipient on the job's first account; written with the next full batch, the
    // next Save or the next count.
    virtual void AddRecipient(const std::string& email, const std::string& name,
                              const std::string& pmVariables, bool priority) = 0;
    // A recipient of this job that is not stored (id -1), on the job's first account.
    virtual Recipient CreateRecipient(const std::string& email, const std::string& name,
                                      const std::string& pmVariables, bool priority) = 0;
    // Called once no recipient is unsent: a temporary job deletes itself, a regular one stays.
    virtual void DeleteIfFinished() = 0;
    // The template message as the template source has it now.
    virtual CMessage GetTemplate() = 0;
    // "" when the job lists no account.
    virtual std::string GetFirstOutAccountId() const = 0;
    // The account after the first occurrence of `id`; "" when `id` is last or not listed.
    virtual std::string GetNextOutAccountId(const std::string& id) const = 0;

    // Each of these first writes what the object holds (Save, or the recipient buffer alone for
    // the counts), then asks the database.
    virtual std::unique_ptr<Recipient> GetRecipient(const std::int64_t id) = 0;
    virtual std::vector<std::int64_t> GetRecipientIds() = 0;
    virtual void ForEachRecipient(const RecipientFunction& function) = 0;
    // Given-up recipients count as unsent.
    virtual bool HasUnsentRecipients() = 0;
    virtual int GetRecipientCount() = 0;
    virtual int GetSentCount() = 0;
    virtual int GetFailedCount() = 0;
    virtual int GetRetryCount() = 0;
    // A buffered address matches in any letter case, a stored one exactly.
    virtual bool ContainsEmail(const std::string& email) = 0;

    // Writes the row, the lines and the buffered recipients when the object is modified.
    virtual void Save() = 0;
    virtual void SetModified(bool modified) = 0;
};

} // namespace JobDaemon
