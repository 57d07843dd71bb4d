// Keeping header lines within the lengths mail servers accept: encoded words of at most 75
// characters on lines of at most 76 (RFC 2047), other lines of at most 78 characters where a
// blank allows a fold (RFC 5322). Every fold inserted here is undone exactly by
// UnfoldHeaderValue.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kMaxEncodedWordLength = 75;
inline constexpr std::size_t kFoldLineLength = 78;
// The longest line that holds an encoded word.
inline constexpr std::size_t kEncodedLineLength = 76;
// The longest line RFC 5322 allows, without its line end.
inline constexpr std::size_t kMaxLineLength = 998;

// Every Q-encoded word of the text that is longer than kMaxEncodedWordLength, or that would pass
// kEncodedLineLength where it stands, is split into several words of the same charset, joined by
// LF and a blank. The first line is counted from `firstColumn`. A word is split only between
// whole characters of UTF-8 text, so each word decodes on its own.
std::string SplitLongEncodedWords(std::string_view text, std::size_t firstColumn = 0);

// Folds every line longer than kFoldLineLength (kEncodedLineLength when it holds an encoded word)
// by putting an LF before a blank (never a TAB) that follows other text on its line. The first
// line is counted from `firstColumn` (the field name and ": "). A line without such a blank stays
// as it is.
std::string FoldLongLines(std::string_view value, std::size_t firstColumn);

// True when a run of the text without blanks, TABs and LFs is longer than `length`.
bool HasWordLongerThan(std::string_view text, std::size_t length);

// Makes every line of a folded value fit in kMaxLineLength (the first counted from
// `firstColumn`). On a line that still passes it (a word longer than a line), each word longer
// than kFoldLineLength becomes encoded words of at most kMaxEncodedWordLength characters on lines
// of their own when `mayEncode` (they decode to the word again), else the line is cut by folds.
std::string LimitLineLength(std::string_view value, std::size_t firstColumn, bool mayEncode);

// Joins address-list entries with ",", or with "," LF and a blank where the line would grow
// longer than kFoldLineLength (kEncodedLineLength for an entry with an encoded word); a group's
// members are joined the same way.
class AddressListJoiner {
public:
    explicit AddressListJoiner(std::size_t firstColumn) : column_(firstColumn) {}
    void Add(std::string_view entry);
    // A group: its name (written as given), ":", its members joined by "," and ";".
    void AddGroup(std::string_view name, const std::vector<std::string>& members);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    std::size_t column_;
    bool empty_ = true;
};
