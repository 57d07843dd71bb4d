// The presenter behind the options page of blocked addresses. It copies the store's list into a
// private in-memory database, lets the user add, change and delete entries there, and on Apply
// writes only the differences back: additions first, then removals.
//
// Entries are numbered 0 to GetCount() - 1 without gaps; deleting one moves the later ones up.
// Addresses compare without regard to ASCII letter case. The editor does not refuse duplicates:
// the page checks Contains and IsUsedElsewhere first. Each edit is all or nothing.
//
// Used by the page's thread only.
#pragma once

#include "memberdaemon/BlockedAddressMapper.h"

#include "sqlite3x/Sqlite3Connection.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class BlockedAddressEditor {
public:
    class Exception : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Loads the mapper's list; the mapper must outlive the editor.
    explicit BlockedAddressEditor(DataLayer::BlockedAddressMapper& mapper);
    BlockedAddressEditor(const BlockedAddressEditor&) = delete;
    BlockedAddressEditor& operator=(const BlockedAddressEditor&) = delete;

    int GetCount() const { return count_; }
    // Raises Exception "Invalid index." when no entry has the index.
    std::string GetAt(int index);
    // The index of an entry with the address, -1 when there is none.
    int IndexOf(const std::string& address);
    bool Contains(const std::string& address);
    // Whether an entry other than the one at `index` has the address.
    bool IsUsedElsewhere(const std::string& address, int index);

    // Appends an entry; its index.
    int Add(const std::string& address);
    // Both raise Exception "Invalid index." for an index without an entry, changing nothing.
    void Modify(int index, const std::string& address);
    void Delete(int index);

    // The bulk edits of the page, each one transaction however long the batch; `step` runs once
    // per address or index handled.
    // Appends, in order, each address that no entry holds yet (nor one earlier in the batch);
    // the number appended.
    int AddNew(const std::vector<std::string>& addresses, const std::function<void()>& step = {});
    // Deletes the entries at the indexes (any order; repeated or missing ones are skipped) and
    // numbers the rest anew once, keeping their order; the number deleted.
    int DeleteMany(std::vector<int> indexes, const std::function<void()>& step = {});

    // Writes the differences to the store and empties the editor. When the store fails, the
    // editor keeps its edits, and a later Apply writes them again without harm.
    void Apply();

private:
    std::vector<std::string> ReadStagingTable(const char* table);
    // The steps of Add and Delete inside the caller's transaction; RemoveRow leaves a gap.
    void AppendRow(const std::string& address);
    void RemoveRow(int index);
    void CloseGaps();

    DataLayer::BlockedAddressMapper* mapper_;
    sqlite3x::sqlite3_connection connection_; // private ":memory:" database
    int count_ = 0;
};
