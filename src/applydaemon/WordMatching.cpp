// The word conditions of a rule (subject and body): RuleMatcher::MatchWords.
#include "applydaemon/RuleMatcher.h"

#include "datalayer/MergeVariables.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TextSearch.h"
#include "utility/text/TrimText.h"
#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace ApplyDaemon {

namespace {

constexpr std::string_view kSeparators = " \t\n?!.,;-+";

// Letters in lower case (simple Unicode mapping); bytes that are no UTF-8 stay as they are.
std::string ToLowerText(std::string_view text)
{
    std::string lower;
    lower.reserve(text.size());
    for (std::size_t position = 0; position < text.size();) {
        std::size_t start = position;
        char32_t character;
        if (TryReadUtf8Char(text, position, character)) {
            AppendUtf8(lower, LowerCaseChar(character));
        } else {
            position = start + 1;
            lower += text[start];
        }
    }
    return lower;
}

bool ContainsOnlySeparators(std::string_view text)
{
    return text.find_first_not_of(kSeparators) == std::string_view::npos;
}

void RemoveEvery(std::string& text, const std::string& word)
{
    if (word.empty())
        return;
    for (std::size_t position = text.find(word); position != std::string::npos;
         position = text.find(word, position))
        text.erase(position, word.size());
}

boost::regex CompileExpression(const std::string& expression)
{
    try {
        return boost::regex(expression);
    } catch (const boost::regex_error& error) {
        ThrowZqkException("Invalid regular expression \"" + expression + "\": " + error.what(), 0);
    }
}

// A search that the library gives up as too complex (a user's pattern meeting a long message)
// counts as no match.
bool ExpressionMatches(const std::string& text, const std::string& expression, bool whole)
{
    boost::regex compiled = CompileExpression(expression);
    try {
        return whole ? boost::regex_match(text, compiled) : boost::regex_search(text, compiled);
    } catch (const std::runtime_error& error) {
        WriteLog(LogLevel::Warning, "The expression \"%s\" was given up on this message: %s",
                 expression.c_str(), error.what());
        return false;
    }
}

bool MatchExpressions(const std::string& text, const std::vector<std::string>& expressions,
                      bool only, bool all)
{
    std::size_t count = 0;
    for (const std::string& expression : expressions) {
        if (ExpressionMatches(text, expression, only))
            ++count;
    }
    return all ? count == expressions.size() : count >= 1;
}

// With `only`: the text is nothing but the words and separators. The words are taken out of the
// text longest first; without `all` one word at a time, each from the whole text again.
bool HoldsOnlyWords(const std::string& lowerText, std::vector<std::string> lowerWords, bool all)
{
    std::stable_sort(lowerWords.begin(), lowerWords.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string remaining = lowerText;
    for (const std::string& word : lowerWords) {
        if (all) {
            RemoveEvery(remaining, word);
            continue;
        }
        std::string candidate = lowerText;
        RemoveEvery(candidate, word);
        if (ContainsOnlySeparators(candidate))
            return true;
    }
    return ContainsOnlySeparators(remaining);
}

} // namespace

bool RuleMatcher::MatchWords(const std::string& text, const std::vector<std::string>& words,
                             bool only, bool all, bool regex)
{
    if (words.empty())
        return true;
    if (regex)
        return MatchExpressions(text, words, only, all);

    const std::string lowerText = ToLowerText(TrimWhiteSpace(text));
    std::vector<std::string> expandedWords;
    std::size_t count = 0;
    for (const std::string& word : words) {
        std::string expanded = word;
        ExpandVariables(expanded, false);
        expanded = ToLowerText(expanded);
        if (FindWholeWord(lowerText, TrimWhiteSpace(expanded), true) >= 0)
            ++count;
        expandedWords.push_back(std::move(expanded));
    }
    if (count == 0 || (all && count < words.size()))
        return false;
    if (!only)
        return true;
    return HoldsOnlyWords(lowerText, std::move(expandedWords), all);
}

} // namespace ApplyDaemon
