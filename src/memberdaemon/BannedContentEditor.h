// The presenter behind the options page of banned content: it holds the stored fragments in
// memory while the user adds and deletes them, tells its views to redraw, and writes the whole
// list back on Save.
//
// Each item has a key that names it to the views. Keys are given out by a counter, first to the
// stored fragments in their stored order and then to added ones, so ascending key order is the
// list's order and Save keeps it. Keys are unique within one editor and never run out.
//
// Used by the page's thread only.
#pragma once

#include "memberdaemon/BannedContentStore.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the options page implements to show the list.
class BannedContentEditorView {
public:
    virtual ~BannedContentEditorView() = default;
    // Replaces every line shown by these, in key order; each line remembers its key.
    virtual void ShowItems(const std::map<int, std::string>& items) = 0;
};

class BannedContentEditor {
public:
    // Reads every stored fragment; the store must outlive the editor.
    explicit BannedContentEditor(BannedContentStore& store);
    BannedContentEditor(const BannedContentEditor&) = delete;
    BannedContentEditor& operator=(const BannedContentEditor&) = delete;

    // A new item; its key.
    int Add(const std::string& content);
    // Nothing when no item has the key.
    void Delete(int key);
    std::map<int, std::string> GetItems() const;

    // ShowItems on every view, in the order they were added.
    void NotifyViews();
    // Stores the contents of all items, in key order, in place of the stored list.
    void Save();

    // Views are not owned; a view removes itself before it goes away.
    void AddView(BannedContentEditorView* view);
    // Removes the first entry of the view; nothing when it is absent.
    void RemoveView(BannedContentEditorView* view);

private:
    struct Item {
        std::string content;
        std::int64_t storedId; // -1 for an item added here
    };

    int NewKey();

    std::vector<BannedContentEditorView*> views_;
    std::map<int, Item> items_;
    BannedContentStore* store_;
    int nextKey_ = 0;
};
