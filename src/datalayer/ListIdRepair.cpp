#include "datalayer/ListIdRepair.h"

#include "datalayer/CMailingList.h"
#include "datalayer/CSTable.h"
#include "utility/log/Log.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// What a kill -9 leaves: each repair is one write of the 4-byte id in place. The lists repaired
// before the kill have their own ids, the others still 5; their files are then the only ones left
// behind, and the next opening gives them the same ids it would have given before.

namespace DataLayer {

namespace {

// What the settings page wrote into the id column: the column's own number.
constexpr std::uint32_t kWrittenOverId = ListColumn::id;

// The companion files a list's id names (CMailingList::GetCompanionPath).
constexpr std::string_view kCompanionExtensions[] = {".RUL", ".CFD", ".FLU", ".ACL"};

struct ListRecord {
    int index = 0;
    std::uint32_t id = 0;
    bool suspect = false; // live with the id 5: its own id may have been written over
    bool ignored = false; // deleted with the id 5: its place in the order says nothing
};

// Suspects next to each other in the file, and the ids of the records that stand around them:
// their own ids lie strictly between.
struct Run {
    std::vector<const ListRecord*> lists;
    std::uint32_t above = 0;            // the id of the record before; 0 when none
    std::optional<std::uint32_t> below; // the id of the record after; none after the last

    bool Holds(std::uint32_t id) const { return id > above && (!below || id < *below); }
    // Whether ids other than 5 fit between the records around.
    bool HasRoomBesidesFive() const
    {
        const std::uint64_t end = below ? *below : std::uint64_t{UINT32_MAX} + 1;
        const std::uint64_t room = end - above - 1;
        return room > (Holds(kWrittenOverId) ? 1u : 0u);
    }
};

std::vector<ListRecord> ReadIds(CSTable& lists)
{
    const std::vector<CSTable::RecordCounter> counters = lists.ReadCounters(ListColumn::id);
    std::vector<ListRecord> records(counters.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        ListRecord& record = records[i];
        record.index = static_cast<int>(i);
        record.id = static_cast<std::uint32_t>(counters[i].value);
        record.suspect = !counters[i].deleted && record.id == kWrittenOverId;
        record.ignored = counters[i].deleted && record.id == kWrittenOverId;
    }
    return records;
}

std::string NameOf(CSTable& lists, const ListRecord& record)
{
    lists.GoTo(record.index);
    return lists.GetField(ListColumn::name);
}

bool StandsInOrder(const ListRecord& record)
{
    return !record.suspect && !record.ignored;
}

// The first record whose id is not above the one before it, among those whose ids stand.
const ListRecord* FirstOutOfOrder(const std::vector<ListRecord>& records, std::uint32_t& previousId)
{
    std::optional<std::uint32_t> previous;
    for (const ListRecord& record : records) {
        if (!StandsInOrder(record))
            continue;
        if (previous && record.id <= *previous) {
            previousId = *previous;
            return &record;
        }
        previous = record.id;
    }
    return nullptr;
}

std::vector<Run> FindRuns(const std::vector<ListRecord>& records)
{
    std::vector<Run> runs;
    std::uint32_t above = 0;
    bool inRun = false;
    for (const ListRecord& record : records) {
        if (record.suspect) {
            if (!inRun)
                runs.push_back(Run{{}, above, std::nullopt});
            runs.back().lists.push_back(&record);
            inRun = true;
        } else if (StandsInOrder(record)) {
            if (inRun)
                runs.back().below = record.id;
            above = record.id;
            inRun = false;
        }
    }
    return runs;
}

bool HasFileOf(const CSTable& lists, std::uint32_t id)
{
    const std::filesystem::path folder = lists.GetFilePath().parent_path();
    std::error_code error;
    return std::any_of(std::begin(kCompanionExtensions), std::end(kCompanionExtensions),
                       [&](std::string_view extension) {
                           return std::filesystem::exists(
                               folder / (std::to_string(id) + std::string(extension)), error);
                       });
}

// Nothing to tell for a single list of id 5 where 5 fits, unless there is room for another id
// and no file of list 5 is beside the table: a list whose id really is 5 keeps it, even when a
// deleted list left files whose ids would fit there too, or another list written over with 5
// stands elsewhere (that one is looked at on its own). The files are looked for only then.
bool NeedsLook(const Run& run, const CSTable& lists)
{
    if (run.lists.size() > 1 || !run.Holds(kWrittenOverId))
        return true;
    return run.HasRoomBesidesFive() && !HasFileOf(lists, kWrittenOverId);
}

std::optional<std::uint32_t> CompanionNumber(const std::string& fileName)
{
    for (const std::string_view extension : kCompanionExtensions) {
        if (fileName.size() <= extension.size() || !fileName.ends_with(extension))
            continue;
        const std::string_view digits(fileName.data(), fileName.size() - extension.size());
        std::uint32_t number = 0;
        auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Exactly as the list writes it: no sign, no leading zero.
        if (error == std::errc() && stop == digits.data() + digits.size() &&
            std::to_string(number) == digits)
            return number;
    }
    return std::nullopt;
}

// The numbers of companion files beside the table that no record's id names.
std::set<std::uint32_t> LeftBehindIds(const CSTable& lists, const std::vector<ListRecord>& records)
{
    std::set<std::uint32_t> held;
    for (const ListRecord& record : records)
        held.insert(record.id);
    std::set<std::uint32_t> leftBehind;
    std::error_code error;
    const std::filesystem::path folder = lists.GetFilePath().parent_path();
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::optional<std::uint32_t> number =
            CompanionNumber(entry->path().filename().string());
        if (number && !held.contains(*number))
            leftBehind.insert(*number);
    }
    if (error)
        WriteLog(LogLevel::Error, "Cannot read the folder \"%s\" for the files of lists: %s",
                 folder.c_str(), error.message().c_str());
    return leftBehind;
}

// The ids the run's lists had, in their order: the files left behind between the records around
// them, and 5 itself for one of them when it fits there; nothing when these cannot be told.
std::optional<std::vector<std::uint32_t>> OwnIds(const Run& run,
                                                 const std::set<std::uint32_t>& leftBehind)
{
    std::vector<std::uint32_t> ids;
    std::copy_if(leftBehind.begin(), leftBehind.end(), std::back_inserter(ids),
                 [&run](std::uint32_t id) { return run.Holds(id); });
    if (ids.size() + 1 == run.lists.size() && run.Holds(kWrittenOverId))
        ids.insert(std::lower_bound(ids.begin(), ids.end(), kWrittenOverId), kWrittenOverId);
    if (ids.size() != run.lists.size())
        return std::nullopt;
    return ids;
}

void Repair(CSTable& lists, const Run& run, const std::set<std::uint32_t>& leftBehind)
{
    const std::optional<std::vector<std::uint32_t>> ids = OwnIds(run, leftBehind);
    if (!ids) {
        for (const ListRecord* list : run.lists)
            WriteLog(LogLevel::Error,
                     "The list \"%s\" has the id 5, which may have been written over its own, and "
                     "its own id cannot be told from the files beside \"%s\"; it is left as it is.",
                     NameOf(lists, *list).c_str(), lists.GetFilePath().c_str());
        return;
    }
    for (std::size_t i = 0; i < ids->size(); ++i) {
        const std::uint32_t id = (*ids)[i];
        if (id == kWrittenOverId)
            continue;
        lists.GoTo(run.lists[i]->index);
        lists.SetField(ListColumn::id, std::to_string(id));
        WriteLog(LogLevel::Warning,
                 "The id of the list \"%s\" had been written over with 5; its own id %u is back, "
                 "and with it its rules, follow-ups, custom fields and action log.",
                 NameOf(lists, *run.lists[i]).c_str(), id);
    }
}

} // namespace

void RepairWrittenOverListIds(CSTable& lists)
{
    const std::vector<ListRecord> records = ReadIds(lists);
    const std::vector<Run> runs = FindRuns(records);
    const auto needsLook = [&lists](const Run& run) { return NeedsLook(run, lists); };
    if (std::none_of(runs.begin(), runs.end(), needsLook))
        return;
    std::uint32_t previousId = 0;
    if (const ListRecord* disorder = FirstOutOfOrder(records, previousId)) {
        WriteLog(LogLevel::Error,
                 "The lists of \"%s\" are out of the order of their ids (\"%s\" has %u after %u): "
                 "no id written over with 5 is repaired.",
                 lists.GetFilePath().c_str(), NameOf(lists, *disorder).c_str(), disorder->id,
                 previousId);
        return;
    }
    const std::set<std::uint32_t> leftBehind = LeftBehindIds(lists, records);
    for (const Run& run : runs)
        if (needsLook(run))
            Repair(lists, run, leftBehind);
}

} // namespace DataLayer
