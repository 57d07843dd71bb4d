#include "memberdaemon/AddressIdIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

using MemberDaemon::AddressIdIndex;

namespace {

std::vector<std::int32_t> IdsOf(const AddressIdIndex& index, std::uint64_t hash)
{
    std::vector<std::int32_t> ids;
    index.ForEach(hash, [&ids](std::int32_t id) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Many ids under few hashes (as equal addresses give), through growth and removals: every
// lookup finds exactly the ids still added under its hash.
TEST(AddressIdIndex, FindsEveryIdAddedUnderAHashUntilRemoved)
{
    AddressIdIndex index;
    std::map<std::uint64_t, std::vector<std::int32_t>> expected;
    auto hashOf = [](int n) { return 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(n % 97 + 1); };
    for (int n = 1; n <= 20000; ++n) {
        const std::int32_t id = n % 2 ? n : -10000 - n; // stored and temporary ids
        index.Add(hashOf(n), id);
        if (n % 3 == 0)
            index.Remove(hashOf(n), id);
        else
            expected[hashOf(n)].push_back(id);
    }
    index.Remove(hashOf(1), 999999); // an id never added changes nothing
    for (auto& [hash, ids] : expected) {
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(IdsOf(index, hash), ids) << hash;
    }
    EXPECT_TRUE(IdsOf(index, 12345).empty());
    index.Clear();
    EXPECT_TRUE(IdsOf(index, hashOf(1)).empty());
    index.Add(hashOf(1), 7);
    EXPECT_EQ(IdsOf(index, hashOf(1)), std::vector<std::int32_t>{7});
}

} // namespace
