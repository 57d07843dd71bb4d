#include "utility/files/SpillBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Piece(std::size_t size, char first)
{
    std::string piece(size, first);
    for (std::size_t i = 0; i < size; ++i)
        piece[i] = static_cast<char>(first + i % 23);
    return piece;
}

// Appends pieces of many sizes to a buffer that keeps only 64 bytes in memory, and reads each
// back, whole, cut at the end, and across the boundary of file and memory.
void ExpectReadsBackWhatWasAppended(SpillBytes& bytes)
{
    std::vector<std::pair<std::uint64_t, std::string>> pieces;
    std::string all;
    const std::size_t sizes[] = {0, 1, 5, 63, 64, 65, 200, 7, 100000, 3, 64 * 1024 + 9, 11};
    char first = 'a';
    for (std::size_t size : sizes) {
        std::string piece = Piece(size, first++);
        pieces.emplace_back(bytes.Append(piece), piece);
        all += piece;
    }
    ASSERT_EQ(bytes.Size(), all.size());
    for (const auto& [position, piece] : pieces)
        EXPECT_EQ(bytes.Read(position, piece.size()), piece) << position;
    // In reverse order, so every read moves the window.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
        EXPECT_EQ(bytes.Read(piece->first, piece->second.size()), piece->second);
    const std::uint64_t nearEnd = all.size() - 30;
    EXPECT_EQ(bytes.Read(nearEnd, 100), all.substr(nearEnd));
    EXPECT_EQ(bytes.Read(all.size(), 5), "");
    if (bytes.Spilled() > 0 && bytes.Spilled() < all.size()) {
        const std::uint64_t across = bytes.Spilled() - 3;
        EXPECT_EQ(bytes.Read(across, 6), all.substr(across, 6));
    }
}

TEST(SpillBytes, ReadsBackEveryPieceFromFileAndMemory)
{
    SpillBytes bytes(64);
    ExpectReadsBackWhatWasAppended(bytes);
    EXPECT_GT(bytes.Spilled(), 0u);

    SpillBytes moved = std::move(bytes);
    EXPECT_EQ(moved.Read(0, 1), "b");
    moved.Clear();
    EXPECT_EQ(moved.Size(), 0u);
    ExpectReadsBackWhatWasAppended(moved); // usable again after Clear
}

// Without a temporary folder the bytes stay in memory and nothing is lost.
TEST(SpillBytes, KeepsEverythingInMemoryWhenNoTemporaryFileCanBeMade)
{
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/pursuivo-no-such-folder", 1);
    SpillBytes bytes(64);
    ExpectReadsBackWhatWasAppended(bytes);
    EXPECT_EQ(bytes.Spilled(), 0u);
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace
