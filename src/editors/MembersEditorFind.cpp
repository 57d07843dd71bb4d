// Finding members: by exact address, by text anywhere in the member, and on to the next match.
#include "editors/MembersEditor.h"

#include "memberdaemon/UnitOfWork.h"

#include <algorithm>

void MembersEditor::FindByEmail(const std::string& email)
{
    Progress silent;
    FindByEmail(email, silent);
}

void MembersEditor::FindByEmail(const std::string& email, Progress& progress)
{
    progress.Begin(-1);
    try {
        findResults_ = batch_.FindIdsByEmail(email);
    } catch (...) {
        progress.End();
        throw;
    }
    progress.End();
    findPosition_ = 0;
    ShowFindResults();
}

// The store searches only this list's rows; pending members are looked at in memory. The ids
// the store's search passes on its way to the last match are the rows up to it: one pass over
// the list places every match. Rows already counted (the page counts them as it opens) size the
// progress, so that the store's search needs no count of its own.
void MembersEditor::Search(const std::string& text, Progress& progress)
{
    MemberDaemon::UnitOfWork::BeginCallback begin = [&progress](int total) {
        progress.Begin(total);
    };
    if (rows_.IsCounted()) {
        progress.Begin(GetRowCount());
        begin = nullptr;
    }
    std::vector<std::int32_t> storedRows;
    findResults_ = batch_.Search(
        text, begin, [&progress](int count) { progress.Step(count); },
        [&progress] { progress.End(); }, &storedRows);
    rows_.TakeRead(storedRows);
    findPosition_ = 0;
    ShowFindResults();
}

void MembersEditor::ShowFindResults()
{
    CountRows(); // a match may lie beyond the rows read so far
    if (findResults_.empty()) {
        NotifyViews(&MembersEditorView::ShowNoMatch);
        return;
    }
    // The stored matches come first, ascending: reading up to the last of them reads them all.
    const auto lastStored =
        std::find_if(findResults_.rbegin(), findResults_.rend(),
                     [](std::int32_t id) { return !MemberDaemon::IsTemporaryMemberId(id); });
    if (lastStored != findResults_.rend())
        rows_.RowOf(*lastStored);
    NotifyViews(&MembersEditorView::ShowFirstMatch, RowOfId(findResults_.front()),
                static_cast<int>(findResults_.size()));
}

void MembersEditor::FindNext()
{
    ++findPosition_;
    const int count = static_cast<int>(findResults_.size());
    if (findPosition_ >= count) {
        NotifyViews(&MembersEditorView::ShowNoMoreMatches);
        return;
    }
    NotifyViews(&MembersEditorView::ShowNextMatch,
                RowOfId(findResults_[static_cast<std::size_t>(findPosition_)]),
                count - findPosition_ - 1);
}
