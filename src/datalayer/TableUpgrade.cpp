#include "datalayer/TableUpgrade.h"

#include "datalayer/CSTable.h"
#include "datalayer/TableCopyCommit.h"
#include "datalayer/TableFileHeader.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace DataLayer {

namespace {

using namespace std::chrono_literals;

// The table goes on at its old version: said in the thread's last error and in the log.
void ReportKeptOld(const CSTable& table, const std::string& reason)
{
    SetLastErrorText(
        "The table file \"" + table.GetFilePath().string() +
        "\" could not be brought to the current version and stays as it was: " + reason);
    WriteLog(LogLevel::Error, "%s", GetLastErrorMessage().c_str());
}

// For each column of the old layout, the column of the new layout with the same descriptor.
std::vector<int> MapColumnsByDescriptor(const CSTable& from, const CSTable& to)
{
    const auto& oldColumns = from.GetColumns();
    const auto& newColumns = to.GetColumns();
    std::vector<int> target(oldColumns.size(), -1);
    for (std::size_t c = 1; c < oldColumns.size(); ++c)
        for (std::size_t j = 1; j < newColumns.size(); ++j)
            if (newColumns[j].descriptorIndex == oldColumns[c].descriptorIndex)
                target[c] = static_cast<int>(j);
    return target;
}

void FillMissingColumns(CSTable& copy, const std::vector<bool>& inOld, int liveNumber)
{
    const auto& columns = copy.GetColumns();
    for (std::size_t j = 1; j < columns.size(); ++j) {
        if (inOld[j] || columns[j].type == columnRaw || columns[j].type == columnRawIgnored)
            continue;
        if (columns[j].type == columnCounter)
            copy.SetField(static_cast<int>(j), std::to_string(liveNumber));
        else
            copy.SetField(static_cast<int>(j), columns[j].defaultValue);
    }
}

void CopyColumnBytes(CSTable& table, int from, CSTable& copy, int to)
{
    int width = table.GetColumns()[static_cast<std::size_t>(from)].width;
    std::vector<char> bytes(static_cast<std::size_t>(width));
    table.Read(from, bytes.data());
    copy.Write(to, std::min(width, copy.GetColumns()[static_cast<std::size_t>(to)].width),
               bytes.data());
}

void CopyOldColumns(CSTable& table, CSTable& copy, const std::vector<int>& target)
{
    const auto& oldColumns = table.GetColumns();
    const auto& newColumns = copy.GetColumns();
    for (std::size_t c = 1; c < oldColumns.size(); ++c) {
        int j = target[c];
        int type = oldColumns[c].type;
        if (j < 0 || type == columnRawIgnored)
            continue;
        std::string text;
        if (type != columnRaw) // a raw column has no text form
            text = table.GetField(static_cast<int>(c));
        // A text in the legacy code page whose UTF-8 form would not fit its column keeps its
        // bytes, which read as the same text; cutting the UTF-8 form would lose its end.
        bool fits =
            type != columnText ||
            text.size() < static_cast<std::size_t>(newColumns[static_cast<std::size_t>(j)].width);
        if (type == columnRaw || !fits)
            CopyColumnBytes(table, static_cast<int>(c), copy, j);
        else
            copy.SetField(j, text);
        RunWaitPump(); // a large conversion on the GUI thread keeps the window answering
    }
}

void CopyRecords(CSTable& table, CSTable& copy)
{
    std::vector<int> target = MapColumnsByDescriptor(table, copy);
    std::vector<bool> inOld(copy.GetColumns().size(), false);
    for (int j : target)
        if (j >= 0)
            inOld[static_cast<std::size_t>(j)] = true;
    int liveNumber = 0;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        table.GoTo(i);
        copy.AppendRecord(); // same index as in the old file
        if (table.IsDeleted()) {
            copy.MarkDeleted();
        } else {
            FillMissingColumns(copy, inOld, liveNumber);
            CopyOldColumns(table, copy, target);
            ++liveNumber;
        }
        std::this_thread::sleep_for(1ms); // a long conversion leaves the other threads room
    }
}

// Builds the table's layout again for what its file now says.
TableUpgrade::Result Reopen(CSTable& table, const std::filesystem::path& path,
                            const ColumnDescriptor* descriptors)
{
    table.Close();
    return table.Open(path, descriptors, false, true) ? TableUpgrade::Result::upgraded
                                                      : TableUpgrade::Result::failed;
}

bool HasMemoColumn(const CSTable& table)
{
    const auto& columns = table.GetColumns();
    return std::any_of(columns.begin(), columns.end(),
                       [](const TableColumn& column) { return column.type == columnMemo; });
}

} // namespace

TableUpgrade::Result TableUpgrade::Run(CSTable& table, int /*version*/)
{
    const auto path = table.GetFilePath();
    const ColumnDescriptor* descriptors = table.GetDescriptors();
    if (table.GetRecordCount() == 0) {
        // Records appended later must take the current layout, not the one of the old header.
        table.WriteHeader(currentTableVersion);
        return Reopen(table, path, descriptors);
    }
    if (!RemoveNewCopy(path)) {
        ReportKeptOld(table,
                      "an earlier copy \"" + NewCopyPath(path).string() + "\" is in the way");
        return Result::keptOld;
    }
    CSTable copy;
    try {
        if (!copy.Open(NewCopyPath(path), descriptors, false, true)) {
            ReportKeptOld(table, FormatWin32Error(errno));
            return Result::keptOld;
        }
        copy.Clear();
        // A later version may add columns or widen text columns: either changes the record.
        bool sameLayout = copy.GetColumns().size() == table.GetColumns().size() &&
                          copy.GetRecordLength() == table.GetRecordLength();
        if (sameLayout && table.GetHeaderLength() == tableHeaderLength) {
            table.WriteHeader(currentTableVersion);
            copy.Close(); // holds no record, so it is deleted
            return Result::upgraded;
        }
        bool wasInvalid = table.IsInvalid();
        CopyRecords(table, copy);
        // A failed read gave an empty text; replacing the original would lose what it holds.
        if (!wasInvalid && table.IsInvalid())
            ThrowZqkException("Not every record could be read (its memo file may be missing).", 0);
        bool hasMemo = HasMemoColumn(copy);
        copy.Close();
        MarkNewCopyFinished(path, currentTableVersion, hasMemo);
    } catch (const std::exception& error) {
        copy.Close();
        RemoveNewCopy(path);
        ReportKeptOld(table, ExceptionErrorText(&error));
        return Result::keptOld;
    }
    table.Close();
    try {
        CommitNewCopy(path);
    } catch (const CZqkException& error) {
        SetLastErrorText(error.GetErrorMessage());
        WriteLog(LogLevel::Error,
                 "The converted copy of the table file \"%s\" is complete but could not replace "
                 "it yet; the next open finishes the replacement: %s",
                 path.c_str(), error.GetErrorMessage().c_str());
        errno = error.GetErrorCode() ? error.GetErrorCode() : EIO;
        return Result::failed;
    }
    return table.Open(path, descriptors, false, true) ? Result::upgraded : Result::failed;
}

} // namespace DataLayer
