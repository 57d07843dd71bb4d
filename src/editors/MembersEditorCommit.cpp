// Writing the batch and the copies to other lists, and the CSV export.
#include "editors/MembersEditor.h"

#include "editors/CsvFileWriter.h"
#include "editors/EditorException.h"

#include "memberdaemon/HeldMemberIds.h"
#include "memberdaemon/SqlIdentifier.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "sqlite3x/SqliteDatabase.h"
#include "utility/files/SpillBytes.h"
#include "utility/time/TimeFormat.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

using MemberDaemon::MemberRecord;

namespace {

// Addresses one after another, each after its length, past the first megabyte in a temporary
// file: a million of them cost disk, not memory.
class CommittedAddresses {
public:
    void Add(const std::string& address)
    {
        const auto size = static_cast<std::uint32_t>(address.size());
        buffer_.Append(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        buffer_.Append(address);
    }
    template <typename Visit> void ForEach(Visit visit) const
    {
        for (std::uint64_t at = 0; at < buffer_.Size();) {
            std::uint32_t size = 0;
            std::memcpy(&size, buffer_.Read(at, sizeof size).data(), sizeof size);
            at += sizeof size;
            visit(std::string(buffer_.Read(at, size)));
            at += size;
        }
    }

private:
    SpillBytes buffer_;
};

} // namespace

// All lists share one members table, so the batch and every copy go in one transaction: a
// failure anywhere (a copy refused by the store, a full disk) leaves every list as it was and
// keeps the batch and the copies for another try. A kill -9 before the transaction's commit
// leaves the file as before; after it, everything is stored. The recorder hears of the changes
// only once they are committed.
void MembersEditor::Commit(Progress& progress, ActionRecorder& recorder)
{
    rowTexts_.clear();
    CommittedAddresses removed;
    CommittedAddresses added;
    {
        SqliteDatabase::ScopedTransaction transaction(members_.GetMapper().GetDatabase());
        WritePendingCopies(progress);
        batch_.Commit([&progress](int total) { progress.Begin(total); },
                      [&progress](int count) { progress.Step(count); },
                      [&progress] { progress.End(); },
                      [&removed](const std::string& email) { removed.Add(email); },
                      [&added](const std::string& email) { added.Add(email); });
        transaction.Commit();
    }
    pendingCopies_.clear();
    changedIds_.clear();
    modified_ = false;
    ResetRows();
    const MemberDaemon::StoredIdRange stored = members_.CountWithLastId();
    rows_.SetStoredCount(static_cast<int>(stored.count), stored.lastId);
    removed.ForEach([&recorder](const std::string& email) { recorder.MemberRemoved(email); });
    added.ForEach([&recorder](const std::string& email) { recorder.MemberAdded(email); });
    recorder.Flush();
}

// Copies for one target in one call; each copy written takes the current time as its
// subscription time and replaces the target's member of the same address.
void MembersEditor::WritePendingCopies(Progress& progress)
{
    if (pendingCopies_.empty())
        return;
    progress.Begin(static_cast<int>(pendingCopies_.size()));
    try {
        std::vector<Collection*> targets;
        for (const auto& copy : pendingCopies_) {
            if (std::find(targets.begin(), targets.end(), copy.first.get()) == targets.end())
                targets.push_back(copy.first.get());
        }
        for (Collection* target : targets) {
            std::vector<MemberPointer> records;
            for (const auto& [collection, record] : pendingCopies_) {
                if (collection.get() == target) {
                    record->SetOwnerId(target->GetOwnerId());
                    records.push_back(record);
                }
            }
            target->InsertOrUpdateByEmail(records, true,
                                          [&progress](int count) { progress.Step(count); });
        }
    } catch (...) {
        progress.End();
        throw;
    }
    progress.End();
}

std::vector<std::string> MembersEditor::GetExportHeader()
{
    std::vector<std::string> header{"Email", "First Name", "Last Name", "Status",
                                    "Subscribed on"};
    for (const std::string& name : batch_.GetCustomFieldNames())
        header.push_back(name);
    return header;
}

std::vector<std::string> MembersEditor::GetExportRow(const MemberRecord* member,
                                                     const std::vector<std::string>& customFields)
{
    if (!member)
        throw EditorException("No such row.");
    std::vector<std::string> row{member->GetEmail(), member->GetFirstName(),
                                 member->GetLastName(), MemberStatusText(*member),
                                 SubscribedOnText(*member)};
    for (const std::string& name : customFields)
        row.push_back(member->GetCustomField(name));
    return row;
}

void MembersEditor::Export(const std::filesystem::path& path, Progress& progress)
{
    CsvFileWriter file(path);
    ExportTo(file, progress);
    file.Commit();
}

namespace {

bool IsDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view digits)
{
    int value = 0;
    for (char digit : digits)
        value = value * 10 + (digit - '0');
    return value;
}

// The date part of a stored "YYYY-MM-DD HH:MM:SS" that is a real moment, read without building
// a time; anything else goes through the full reading, so both give the same text.
std::string StoredSubscribedOnText(std::string_view text)
{
    if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
        text[13] == ':' && text[16] == ':' && IsDigits(text.substr(0, 4)) &&
        IsDigits(text.substr(5, 2)) && IsDigits(text.substr(8, 2)) &&
        IsDigits(text.substr(11, 2)) && IsDigits(text.substr(14, 2)) &&
        IsDigits(text.substr(17, 2))) {
        const int year = Number(text.substr(0, 4));
        const int month = Number(text.substr(5, 2));
        const int day = Number(text.substr(8, 2));
        if (year >= 1400 && month >= 1 && month <= 12 && day >= 1 &&
            day <= boost::gregorian::gregorian_calendar::end_of_month_day(
                       static_cast<unsigned short>(year), static_cast<unsigned short>(month)) &&
            Number(text.substr(11, 2)) < 24 && Number(text.substr(14, 2)) < 60 &&
            Number(text.substr(17, 2)) < 60)
            return std::string(text.substr(0, 10));
    }
    MemberRecord parsed;
    parsed.SetSubscribedAt(ParseTime(std::string(text)));
    return SubscribedOnText(parsed);
}

} // namespace

// One query over the list's stored rows in id order, reading only the exported columns, merged
// with the batch: deleted members are left out, changed ones come from the batch, new ones follow
// the stored ones. Pending members are read without being kept as objects, so an export after an
// import of a million holds none of them.
void MembersEditor::ExportTo(CsvFileWriter& file, Progress& progress)
{
    progress.Begin(AreRowsCounted() ? GetRowCount() : -1); // a count would cost a scan more
    struct EndProgress {
        Progress& progress;
        ~EndProgress() { progress.End(); }
    } endProgress{progress};
    const std::vector<std::string> customFields = batch_.GetCustomFieldNames();
    file.WriteLine(GetExportHeader());

    // A member that cannot be loaded is left out without a step.
    auto writePending = [&](std::int32_t id) {
        MemberPointer pending;
        try {
            pending = batch_.Peek(id);
        } catch (const std::exception&) {
        }
        if (!pending)
            return;
        file.WriteLine(GetExportRow(pending.get(), customFields));
        progress.Step(1);
    };
    std::string sql = "SELECT id, email, first, last, is_active, subscribed_at";
    for (const std::string& name : customFields)
        sql += ", " + MemberDaemon::QuoteIdentifier("_cust_" + name);
    sql += " FROM members WHERE owner_id = ? ORDER BY id;";
    auto connection = members_.GetMapper().GetDatabase().GetConnection();
    sqlite3x::sqlite3_command query(*connection, sql);
    query.bind(1, std::string_view(members_.GetOwnerId()));
    sqlite3x::sqlite3_reader reader = query.executereader();
    const int columns = 6 + static_cast<int>(customFields.size());
    std::vector<std::string_view> fields(static_cast<std::size_t>(columns) - 1);
    std::string subscribedOn;
    constexpr int kStepEvery = 256; // steps in bunches: each one is a call to the wait window
    int unreported = 0;
    while (reader.read()) {
        const std::int32_t id = MemberDaemon::HeldMemberId(reader.getint64(0));
        if (batch_.IsDeleted(id))
            continue;
        if (changedIds_.contains(id)) {
            writePending(id);
            continue;
        }
        for (int column = 1; column < columns; ++column)
            fields[static_cast<std::size_t>(column) - 1] = reader.gettext(column);
        fields[3] = reader.getint(4) != 0 ? "Active" : "Inactive";
        subscribedOn = StoredSubscribedOnText(fields[4]);
        fields[4] = subscribedOn;
        file.WriteLine(fields);
        if (++unreported == kStepEvery) {
            progress.Step(unreported);
            unreported = 0;
        }
    }
    progress.Step(unreported);
    for (std::int32_t id : batch_.GetNewIds())
        writePending(id);
}
