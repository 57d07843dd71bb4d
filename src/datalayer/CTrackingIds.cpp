#include "datalayer/CTrackingIds.h"

#include "utility/log/DebugTrace.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

#include <charconv>
#include <functional>
#include <mutex>

// What a kill -9 leaves: every change is a field written in place in the table file (see
// CSTable); a record appended but killed before its fields were set is a live record without an
// id, which no search matches.

namespace DataLayer {

namespace {

constexpr int idColumn = 1;
constexpr int recipientColumn = 2;
constexpr int createdColumn = 3;
constexpr int senderColumn = 4;

// The widest time the 15-character column holds.
constexpr std::int64_t largestTime = 999'999'999'999'999;
constexpr std::int64_t smallestTime = -99'999'999'999'999;

} // namespace

const ColumnDescriptor* CTrackingId::GetColumnDescriptors()
{
    static const ColumnDescriptor columns[] = {{columnText, 15, 512, ""},
                                               {columnText, 128, 512, ""},
                                               {columnText, 15, 512, ""},
                                               {columnText, 128, 512, ""},
                                               {0, 0, 0, ""}};
    return columns;
}

void CTrackingId::Reset()
{
    std::lock_guard lock(GetMutex());
    SetField(idColumn, "");
    SetField(recipientColumn, "");
    SetCreated(std::time(nullptr));
    SetField(senderColumn, "");
}

void CTrackingId::SetCreated(std::int64_t time)
{
    if (time < smallestTime || time > largestTime)
        ThrowZqkException(InternalErrorText(), 0);
    SetField(createdColumn, std::to_string(time));
}

// Blanks skipped and an optional sign read as the C library's atoi does.
std::int64_t CTrackingId::GetCreated() const
{
    std::string text = GetField(createdColumn);
    std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos)
        return 0;
    if (text[start] == '+')
        ++start;
    std::int64_t value = 0;
    std::from_chars(text.data() + start, text.data() + text.size(), value);
    return value;
}

bool CTrackingId::IsExpired(std::int64_t timeoutSeconds, std::int64_t now) const
{
    return now - GetCreated() > timeoutSeconds;
}

CTrackingIds::CTrackingIds(const std::filesystem::path& path, bool readOnly,
                           ITemplateStore* templateStore)
    : CSSArray(path, readOnly, templateStore)
{
}

void CTrackingIds::Open(const std::filesystem::path& path)
{
    if (!OpenOnce(path))
        ThrowZqkException("Error opening tracking ids database.", 0);
}

void CTrackingIds::Close()
{
    CloseTable();
}

namespace {

// Whether a live record with the id exists for which `matches` (given the table on that record)
// holds; the search stops at the first.
bool FindFirst(const CSSArrayBase& records, const std::string& id,
               const std::function<bool(CSTable&)>& matches)
{
    std::lock_guard lock(records.GetMutex());
    CSTable& table = *records.GetTable();
    int count = table.GetRecordCount();
    for (int index = 0; index < count; ++index) {
        table.GoTo(index);
        if (table.IsDeleted() || table.GetField(idColumn) != id)
            continue;
        if (matches(table))
            return true;
    }
    return false;
}

} // namespace

bool CTrackingIds::Contains(const std::string& id) const
{
    return FindFirst(*this, id, [](CSTable&) { return true; });
}

bool CTrackingIds::FindByIdAndRecipient(const std::string& id, const std::string& address) const
{
    return FindFirst(*this, id, [&address](CSTable& table) {
        return EqualsNoCase(table.GetField(recipientColumn), address);
    });
}

bool CTrackingIds::FindByIdAndSender(const std::string& id, const std::string& address) const
{
    return FindFirst(*this, id, [&address](CSTable& table) {
        std::string sender = table.GetField(senderColumn);
        DebugTrace("Comparing %s with %s\n", address.c_str(), sender.c_str());
        return EqualsNoCase(sender, address);
    });
}

std::string CTrackingIds::GetRecipientById(const std::string& id) const
{
    std::string recipient;
    FindFirst(*this, id, [&recipient](CSTable& table) {
        recipient = table.GetField(recipientColumn);
        return true;
    });
    return recipient;
}

} // namespace DataLayer
