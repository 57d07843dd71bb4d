#include "utility/text/ShownTextEdit.h"

#include "utility/text/PrintableText.h"
#include "utility/text/SharedRuns.h"

#include <algorithm>
#include <vector>

namespace {

// Some tenths of a second on OK at most: a part of an edit that would take longer to follow counts
// as replaced, the names in it as typed.
constexpr std::size_t kAlignmentWork = std::size_t{1} << 26;

// Whether the name lies whole in one run of what the edit kept.
bool KeptWhole(const ShownName& name, const SharedRun& run)
{
    return run.before <= name.shownAt && name.shownAt + name.shownLength <= run.before + run.length;
}

} // namespace

// The names and the runs both go in order of the shown text, and the runs in order of the
// edited one too, so one pass over each copies the edited text with the names put back.
std::string StoredAfterEdit(std::string_view stored, std::string edited)
{
    if (!HoldsDirectionCharacters(stored))
        return edited;
    std::vector<ShownName> names;
    const std::string shown = ShownWholeText(stored, &names);
    const std::vector<SharedRun> runs = SharedRuns(shown, edited, kAlignmentWork);
    std::string text;
    text.reserve(edited.size());
    std::size_t copied = 0;
    const auto copyUpTo = [&](std::size_t at) {
        text.append(edited, copied, at - copied);
        copied = at;
    };
    auto run = runs.begin();
    for (const ShownName& name : names) {
        const std::size_t nameEnd = name.shownAt + name.shownLength;
        while (run != runs.end() && run->before + run->length <= name.shownAt)
            ++run;
        if (run != runs.end() && KeptWhole(name, *run)) {
            copyUpTo(run->after + (name.shownAt - run->before));
            text.append(stored.substr(name.textAt, name.textLength));
            copied += name.shownLength;
            continue;
        }
        for (auto part = run; part != runs.end() && part->before < nameEnd; ++part) {
            const std::size_t from = std::max(part->before, name.shownAt);
            const std::size_t to = std::min(part->before + part->length, nameEnd);
            copyUpTo(part->after + (from - part->before));
            copied += to - from; // the name's remains are left out
        }
    }
    copyUpTo(edited.size());
    return text;
}
