#include "applydaemon/PhraseMatcher.h"

#include <cassert>

namespace ApplyDaemon {

PhraseMatcher::PhraseMatcher(std::span<const Phrases> lists)
{
    assert(lists.size() <= 64);
    // One column per byte that some phrase holds: the table stays small.
    for (Phrases list : lists) {
        for (std::string_view phrase : list) {
            for (char c : phrase) {
                std::uint8_t& column = classOf_[static_cast<unsigned char>(c)];
                if (column == 0)
                    column = static_cast<std::uint8_t>(classCount_++);
            }
        }
    }
    assert(classCount_ <= 256);
    std::size_t characters = 0;
    for (Phrases list : lists) {
        for (std::string_view phrase : list)
            characters += phrase.size();
    }
    assert(characters < kNoState);
    next_.reserve((characters + 1) * classCount_);
    outputs_.reserve(characters + 1);
    firstEnding_.reserve(characters + 1);
    next_.assign(classCount_, kNoState);
    outputs_.assign(1, 0);
    firstEnding_.assign(1, kNone);
    std::uint32_t list = 0;
    for (Phrases phrases : lists) {
        for (std::string_view phrase : phrases)
            AddPhrase(phrase, list);
        ++list;
    }
    Link();
}

void PhraseMatcher::AddPhrase(std::string_view phrase, std::uint32_t list)
{
    if (phrase.empty())
        return;
    State state = 0;
    for (char c : phrase) {
        std::size_t slot = state * classCount_ + classOf_[static_cast<unsigned char>(c)];
        if (next_[slot] == kNoState) {
            next_[slot] = static_cast<State>(outputs_.size());
            next_.resize(next_.size() + classCount_, kNoState);
            outputs_.push_back(0);
            firstEnding_.push_back(kNone);
        }
        state = next_[slot];
    }
    outputs_[state] |= std::uint64_t{1} << list;
    endings_.push_back({list, static_cast<std::uint32_t>(phrase.size()), firstEnding_[state]});
    firstEnding_[state] = static_cast<std::uint32_t>(endings_.size() - 1);
}

// Breadth first: each state learns the longest suffix of its text that is also a state (its
// fallback), takes over that state's phrases, and gets a transition for every column.
void PhraseMatcher::Link()
{
    std::vector<State> fallback(outputs_.size(), 0);
    std::vector<State> queue;
    queue.reserve(outputs_.size());
    for (std::uint32_t column = 0; column < classCount_; ++column) {
        State& target = next_[column];
        if (target == kNoState)
            target = 0;
        else
            queue.push_back(target);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        State state = queue[head];
        State back = fallback[state];
        outputs_[state] |= outputs_[back];
        if (firstEnding_[state] == kNone) {
            firstEnding_[state] = firstEnding_[back];
        } else {
            std::uint32_t last = firstEnding_[state];
            while (endings_[last].next != kNone)
                last = endings_[last].next;
            endings_[last].next = firstEnding_[back];
        }
        for (std::uint32_t column = 0; column < classCount_; ++column) {
            State& target = next_[state * classCount_ + column];
            State viaBack = next_[back * classCount_ + column];
            if (target == kNoState) {
                target = viaBack;
            } else {
                fallback[target] = viaBack;
                queue.push_back(target);
            }
        }
    }
}

std::uint64_t PhraseMatcher::ListsFound(std::string_view text) const
{
    std::uint64_t found = 0;
    State state = 0;
    for (char c : text) {
        state = Next(state, c);
        found |= outputs_[state];
    }
    return found;
}

} // namespace ApplyDaemon
