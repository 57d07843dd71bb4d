#include "memberdaemon/BannedContentEditor.h"

#include "utility/log/DebugTrace.h"

#include <algorithm>
#include <limits>

BannedContentEditor::BannedContentEditor(BannedContentStore& store) : store_(&store)
{
    store_->ForEach([this](std::int64_t id, const std::string& content) {
        items_.emplace(NewKey(), Item{content, id});
    });
}

// Counting up keeps keys in list order. A counter used up (2^31 keys handed out in one editor)
// falls back to the lowest free key, of which there is always one, since the items of one
// editor are far fewer than the keys; only then may a later item sort before an earlier one.
int BannedContentEditor::NewKey()
{
    if (nextKey_ < std::numeric_limits<int>::max())
        return nextKey_++;
    int key = 0;
    for (const auto& entry : items_) {
        if (entry.first != key)
            break;
        ++key;
    }
    return key;
}

int BannedContentEditor::Add(const std::string& content)
{
    int key = NewKey();
    items_.emplace(key, Item{content, -1});
    DebugTraceLocation();
    DebugTrace("Added %s => %i\n", content.c_str(), key);
    return key;
}

void BannedContentEditor::Delete(int key)
{
    auto item = items_.find(key);
    DebugTraceLocation();
    DebugTrace("Deleting: %s => %i\n", item == items_.end() ? "" : item->second.content.c_str(),
               key);
    if (item != items_.end())
        items_.erase(item);
}

std::map<int, std::string> BannedContentEditor::GetItems() const
{
    std::map<int, std::string> items;
    for (const auto& [key, item] : items_)
        items.emplace_hint(items.end(), key, item.content);
    return items;
}

void BannedContentEditor::NotifyViews()
{
    std::map<int, std::string> items = GetItems();
    for (BannedContentEditorView* view : views_)
        view->ShowItems(items);
}

void BannedContentEditor::Save()
{
    std::vector<std::string> contents;
    contents.reserve(items_.size());
    for (const auto& [key, item] : items_)
        contents.push_back(item.content);
    store_->SaveAll(contents);
}

void BannedContentEditor::AddView(BannedContentEditorView* view)
{
    views_.push_back(view);
}

void BannedContentEditor::RemoveView(BannedContentEditorView* view)
{
    auto found = std::find(views_.begin(), views_.end(), view);
    if (found != views_.end())
        views_.erase(found);
}
