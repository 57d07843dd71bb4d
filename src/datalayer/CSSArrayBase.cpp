/*
 * Opens table files and runs whole-table operations under the store mutex. Arrays made by copying
 * share one CSTable object, so clearing, packing or closing through one of them affects them all,
 * while each keeps its own handle on the mutex.
 */
#include "datalayer/CSSArrayBase.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

namespace DataLayer {

namespace {

using namespace std::chrono_literals;

constexpr auto openRetryPeriod = 5000ms;
constexpr auto openRetryPause = 100ms;

} // namespace

// The members are initialised in the order of their declaration: mutexName_ has to come before
// mutex_, which is built from it.
CSSArrayBase::CSSArrayBase(std::shared_ptr<CSTable> table, ITemplateStore* templateStore)
    : table_(std::move(table)), mutexName_(GetTableMutexName()), mutex_(mutexName_),
      templateStore_(templateStore)
{
}

CSSArrayBase::CSSArrayBase(const CSSArrayBase& other)
    : table_(other.table_), mutexName_(other.mutexName_), mutex_(other.mutexName_),
      templateStore_(other.templateStore_)
{
}

CSSArrayBase& CSSArrayBase::operator=(const CSSArrayBase& other)
{
    table_ = other.table_;
    templateStore_ = other.templateStore_;
    return *this; // both handles are on the one store mutex already
}

CSSArrayBase::~CSSArrayBase() = default;

std::shared_ptr<CSTable> CSSArrayBase::OpenTable(const std::filesystem::path& path,
                                                 const ColumnDescriptor* descriptors, bool readOnly)
{
    // The method is static and has no array handle to lock, so it makes its own. The lock is held
    // through the pauses too, so other users of the store wait as long as the retries last.
    StoreMutex mutex;
    std::lock_guard lock(mutex);
    auto table = std::make_shared<CSTable>();
    auto started = std::chrono::steady_clock::now();
    int lastError = 0;
    for (;;) {
        if (table->Open(path, descriptors, readOnly, true))
            return table;
        // Taken before the clock and the pause can change errno. The time is checked after an
        // attempt, so at least one is made.
        lastError = errno;
        if (std::chrono::steady_clock::now() - started >= openRetryPeriod)
            break;
        std::this_thread::sleep_for(openRetryPause);
    }
    ThrowZqkException("Error opening file \"" + path.string() + "\"", lastError);
}

const std::shared_ptr<CSTable>& CSSArrayBase::GetTable() const
{
    if (!table_)
        ThrowZqkException(InternalErrorText(), 0);
    return table_;
}

int CSSArrayBase::GetCount() const
{
    std::lock_guard lock(mutex_);
    return GetTable()->GetRecordCount();
}

void CSSArrayBase::RemoveAll()
{
    std::lock_guard lock(mutex_);
    const auto& table = GetTable();
    // The hook runs while the records can still be read.
    OnRemoveAll();
    table->Clear();
    // Path, columns and mode are fetched before Close, since the reopening needs them.
    bool readOnly = table->IsReadOnly();
    std::filesystem::path path = table->GetFilePath();
    const ColumnDescriptor* descriptors = table->GetDescriptors();
    table->Close();
    // The same table object is opened again, so copies of the array and existing records go on
    // working with it. There is a single attempt; if it fails, the table stays closed.
    if (!table->Open(path, descriptors, readOnly, true)) {
        int error = errno;
        ThrowZqkException("Error opening file \"" + path.string() + "\"", error);
    }
}

// Record objects made earlier keep their old index and may stand for a different record
// afterwards.
void CSSArrayBase::Pack()
{
    std::lock_guard lock(mutex_);
    GetTable()->Pack();
}

bool CSSArrayBase::OpenOnce(const std::filesystem::path& path, const ColumnDescriptor* descriptors)
{
    std::lock_guard lock(mutex_);
    return GetTable()->Open(path, descriptors, false, true);
}

void CSSArrayBase::CloseTable()
{
    std::lock_guard lock(mutex_);
    GetTable()->Close();
}

} // namespace DataLayer
