// Several lists of lower-case phrases looked for in one pass over a text (an Aho-Corasick
// automaton): a notice is asked about hundreds of phrases, and a search per phrase reads the text
// as many times. Built once per set of lists; the lists must outlive the matcher (they are the
// program's constant arrays).
#pragma once

#include "applydaemon/PhraseSearch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

class PhraseMatcher {
public:
    // At most 64 lists, numbered in their order.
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
            if (outputs_[state] == 0)
                continue;
            for (std::uint32_t entry = firstEnding_[state]; entry != kNone;
                 entry = endings_[entry].next) {
                const Ending& ending = endings_[entry];
                if (!visit(ending.list, index + 1 - ending.length))
                    return;
            }
        }
    }

private:
    // Phrase lists hold a few thousand characters: a state fits 16 bits, and the table stays
    // small enough to be read from the cache.
    using State = std::uint16_t;
    static constexpr std::uint32_t kNone = 0xffffffff;
    static constexpr State kNoState = 0xffff;

    struct Ending {
        std::uint32_t list;
        std::uint32_t length;
        std::uint32_t next; // the next phrase that ends in the same state, or kNone
    };

    State Next(State state, char c) const
    {
        return next_[state * classCount_ + classOf_[static_cast<unsigned char>(c)]];
    }

    void AddPhrase(std::string_view phrase, std::uint32_t list);
    void Link();

    std::array<std::uint8_t, 256> classOf_{}; // the byte's column; 0 for bytes no phrase holds
    std::uint32_t classCount_ = 1;
    std::vector<State> next_;               // the complete transition table, state by column
    std::vector<std::uint64_t> outputs_;    // per state: the lists of the phrases that end there
    std::vector<std::uint32_t> firstEnding_; // per state: its first Ending, or kNone
    std::vector<Ending> endings_;
};

} // namespace ApplyDaemon
