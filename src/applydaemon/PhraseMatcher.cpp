#include "applydaemon/PhraseMatcher.h"

#include <cassert>
#include <limits>
#include <stdexcept>

namespace ApplyDaemon {

// Each node's children are kept as a list of siblings in column order.
class PhraseMatcher::TrieBuilder {
public:
    struct TrieNode {
        std::uint32_t firstChild = 0; // 0: none (the root is no one's child)
        std::uint32_t nextSibling = 0;
        std::uint8_t column = 0;
    };

    TrieBuilder() : nodes_(1) {}

    // The node the phrase leads to, made where missing.
    std::uint32_t Add(std::string_view phrase, const std::array<std::uint8_t, 256>& columnOf)
    {
        std::uint32_t node = 0;
        for (char c : phrase)
            node = ChildMade(node, columnOf[static_cast<unsigned char>(c)]);
        return node;
    }

    const std::vector<TrieNode>& Nodes() const { return nodes_; }

private:
    std::uint32_t ChildMade(std::uint32_t parent, std::uint8_t column)
    {
        std::uint32_t* link = &nodes_[parent].firstChild;
        while (*link != 0 && nodes_[*link].column < column)
            link = &nodes_[*link].nextSibling;
        if (*link != 0 && nodes_[*link].column == column)
            return *link;
        auto made = static_cast<std::uint32_t>(nodes_.size());
        std::uint32_t following = *link;
        // `link` points into the vector: write it before the vector grows.
        *link = made;
        nodes_.push_back({0, following, column});
        return made;
    }

    std::vector<TrieNode> nodes_;
};

PhraseMatcher::PhraseMatcher(std::span<const Phrases> lists)
{
    assert(lists.size() <= 64);
    // One column per byte that some phrase holds.
    unsigned columns = 1;
    for (Phrases list : lists) {
        for (std::string_view phrase : list) {
            for (char c : phrase) {
                std::uint8_t& column = columnOf_[static_cast<unsigned char>(c)];
                if (column == 0)
                    column = static_cast<std::uint8_t>(columns++);
            }
        }
    }
    // A node keeps its children in 64 bits, one a column: more bytes would corrupt the search.
    if (columns > 64)
        throw std::length_error("phrase lists hold more than 63 distinct bytes");
    Build(lists);
}

void PhraseMatcher::Build(std::span<const Phrases> lists)
{
    TrieBuilder trie;
    struct PhraseEnd {
        std::uint32_t node;
        std::uint32_t list;
        std::uint32_t length;
    };
    std::vector<PhraseEnd> ends;
    for (std::uint32_t list = 0; list < lists.size(); ++list) {
        for (std::string_view phrase : lists[list]) {
            if (!phrase.empty())
                ends.push_back(
                    {trie.Add(phrase, columnOf_), list, static_cast<std::uint32_t>(phrase.size())});
        }
    }
    assert(trie.Nodes().size() <= std::numeric_limits<State>::max());
    std::vector<State> stateOf = NumberStates(trie);
    for (const PhraseEnd& end : ends) {
        Node& node = states_[stateOf[end.node]];
        node.lists |= std::uint64_t{1} << end.list;
        endings_.push_back({end.list, end.length, node.firstEnding});
        node.firstEnding = static_cast<std::uint32_t>(endings_.size() - 1);
    }
    LinkFallbacks();
}

// Numbers the states breadth first, so that each node's children lie side by side and every
// state comes after its fallback; answers the state of each trie node.
std::vector<PhraseMatcher::State> PhraseMatcher::NumberStates(const TrieBuilder& trie)
{
    const std::vector<TrieBuilder::TrieNode>& nodes = trie.Nodes();
    std::vector<State> stateOf(nodes.size(), 0);
    std::vector<std::uint32_t> order{0};
    order.reserve(nodes.size());
    states_.resize(nodes.size());
    children_.reserve(nodes.size());
    for (std::size_t head = 0; head < order.size(); ++head) {
        Node& node = states_[head];
        node.firstChild = static_cast<State>(children_.size());
        for (std::uint32_t child = nodes[order[head]].firstChild; child != 0;
             child = nodes[child].nextSibling) {
            stateOf[child] = static_cast<State>(order.size());
            node.columns |= std::uint64_t{1} << nodes[child].column;
            children_.push_back(stateOf[child]);
            order.push_back(child);
        }
    }
    return stateOf;
}

// Each state falls back to the longest proper suffix of its text that is a state, and takes over
// the phrases that end there. Breadth first, a fallback is complete before it is taken over.
void PhraseMatcher::LinkFallbacks()
{
    for (State state = 0; state < states_.size(); ++state) {
        const Node& node = states_[state];
        for (std::uint64_t rest = node.columns; rest != 0; rest &= rest - 1) {
            auto column = static_cast<unsigned>(std::countr_zero(rest));
            Node& target = states_[Child(node, column)];
            if (state != 0)
                target.fallback = NextInColumn(node.fallback, column);
            const Node& fallback = states_[target.fallback];
            target.lists |= fallback.lists;
            if (target.firstEnding == kNone) {
                target.firstEnding = fallback.firstEnding;
            } else {
                std::uint32_t last = target.firstEnding;
                while (endings_[last].next != kNone)
                    last = endings_[last].next;
                endings_[last].next = fallback.firstEnding;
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
        found |= states_[state].lists;
    }
    return found;
}

} // namespace ApplyDaemon
