// Several lists of lower-case phrases looked for in one pass over a text (an Aho-Corasick
// automaton): a notice is asked about hundreds of phrases, and a search per phrase reads the text
// as many times. Built once per set of lists; the lists must outlive the matcher (they are the
// program's constant arrays).
#pragma once

#include "applydaemon/PhraseSearch.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

class PhraseMatcher {
public:
    // At most 64 lists, numbered in their order, holding at most 63 distinct bytes together
    // (std::length_error for more).
    explicit PhraseMatcher(std::span<const Phrases> lists);
    PhraseMatcher(std::initializer_list<Phrases> lists)
        : PhraseMatcher(std::span<const Phrases>(lists.begin(), lists.size()))
    {
    }

    // Bit i is set when a phrase of list i stands in the text.
    std::uint64_t ListsFound(std::string_view text) const;

    // Calls visit(list, position) for each phrase found, where position is where it starts, in
    // the order the phrases end in the text; stops when visit returns false.
    template <typename Visit>
    void ForEachMatch(std::string_view text, Visit visit) const
    {
        State state = 0;
        for (std::size_t index = 0; index < text.size(); ++index) {
            state = Next(state, text[index]);
            if (states_[state].lists == 0)
                continue;
            for (std::uint32_t entry = states_[state].firstEnding; entry != kNone;
                 entry = endings_[entry].next) {
                const Ending& ending = endings_[entry];
                if (!visit(ending.list, index + 1 - ending.length))
                    return;
            }
        }
    }

private:
    // Phrase lists hold a few thousand characters: a state fits 16 bits.
    using State = std::uint16_t;
    static constexpr std::uint32_t kNone = 0xffffffff;

    // A state keeps its transitions sparse: one bit per column it has a child for, the children
    // stored in column order from `firstChild`. The table stays a few dozen kilobytes, which a
    // process that reads one notice touches in a few pages.
    struct Node {
        std::uint64_t columns = 0;
        std::uint64_t lists = 0; // the lists of the phrases that end here, fallbacks included
        std::uint32_t firstEnding = kNone;
        State firstChild = 0;
        State fallback = 0; // the longest suffix of this state's text that is a state too
    };

    struct Ending {
        std::uint32_t list;
        std::uint32_t length;
        std::uint32_t next; // the next phrase that ends in the same state, or kNone
    };

    State Child(const Node& node, unsigned column) const
    {
        std::uint64_t below = node.columns & ((std::uint64_t{1} << column) - 1);
        return children_[node.firstChild + std::popcount(below)];
    }

    State Next(State state, char c) const
    {
        return NextInColumn(state, columnOf_[static_cast<unsigned char>(c)]);
    }

    State NextInColumn(State state, unsigned column) const
    {
        if (column == 0) // no phrase holds the byte
            return 0;
        for (;;) {
            const Node& node = states_[state];
            if ((node.columns >> column) & 1)
                return Child(node, column);
            if (state == 0)
                return 0;
            state = node.fallback;
        }
    }

    class TrieBuilder; // the phrases' trie while they are added

    void Build(std::span<const Phrases> lists);
    std::vector<State> NumberStates(const TrieBuilder& trie);
    void LinkFallbacks();

    std::array<std::uint8_t, 256> columnOf_{}; // 1 to 63 for the bytes phrases hold, else 0
    std::vector<Node> states_;
    std::vector<State> children_;
    std::vector<Ending> endings_;
};

} // namespace ApplyDaemon
