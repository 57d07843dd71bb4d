#include "utility/address/AddressGrammar.h"

#include "utility/text/TrimText.h"
#include "utility/text/VariablePlaceholder.h"

#include <vector>

namespace {

constexpr std::string_view kNameSpecials = "()<>@,;:\\\".[]";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsSeparator(char c)
{
    return c == ',' || c == ';';
}

// Backslash pairs made the character they escape.
std::string Unescape(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 1 < text.size())
            ++index;
        result += text[index];
    }
    return result;
}

// Outlook writes names as 'Ann Lee': the apostrophes are no part of the name.
std::string WithoutApostrophes(std::string name)
{
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'' &&
        name.find('\'', 1) == name.size() - 1)
        return name.substr(1, name.size() - 2);
    return name;
}

} // namespace

struct AddressReader::Token {
    enum class Kind { atom, quoted, comment };
    Kind kind = Kind::atom;
    std::size_t start = 0;
    std::size_t end = 0;
    std::string value; // the atom as written; quoted text and comments unescaped
};

struct AddressReader::Phrase {
    std::vector<Token> tokens;
    std::string_view text; // the whole text the tokens point into

    bool HasAt() const
    {
        for (const Token& token : tokens) {
            if (token.kind == Token::Kind::atom && token.value.find('@') != std::string::npos)
                return true;
        }
        return false;
    }

    // The words of the phrase with the white space between them as written (one blank where a
    // comment stood); comments are left out.
    std::string Words() const
    {
        std::string words;
        const Token* previous = nullptr;
        for (const Token& token : tokens) {
            if (token.kind == Token::Kind::comment)
                continue;
            if (previous) {
                std::string_view gap = text.substr(previous->end, token.start - previous->end);
                bool plain = gap.find_first_not_of(" \t\r\n") == std::string_view::npos;
                words += plain ? std::string(gap) : std::string(" ");
            }
            words += token.value;
            previous = &token;
        }
        return std::string(TrimWhiteSpace(words));
    }

    // The comments' texts joined by blanks.
    std::string Comments() const
    {
        std::string comments;
        for (const Token& token : tokens) {
            if (token.kind != Token::Kind::comment)
                continue;
            if (!comments.empty())
                comments += ' ';
            comments += TrimWhiteSpace(token.value);
        }
        return std::string(TrimWhiteSpace(comments));
    }

    bool HasWords() const
    {
        for (const Token& token : tokens) {
            if (token.kind != Token::Kind::comment)
                return true;
        }
        return false;
    }
};

AddressReader::AddressReader(std::string_view text)
    : text_(text), placeholders_(ContainsVariablePlaceholder(text))
{
}

bool AddressReader::SkipWhiteSpace()
{
    while (position_ < text_.size() && IsSpace(text_[position_]))
        ++position_;
    return position_ < text_.size();
}

bool AddressReader::ReadQuoted(Token& token)
{
    for (std::size_t index = position_ + 1; index < text_.size(); ++index) {
        if (text_[index] == '\\') {
            ++index;
        } else if (text_[index] == '"') {
            token = {Token::Kind::quoted, position_, index + 1,
                     Unescape(text_.substr(position_ + 1, index - position_ - 1))};
            position_ = index + 1;
            return true;
        }
    }
    return false; // never closed: the quote is an ordinary character
}

bool AddressReader::ReadComment(Token& token)
{
    int depth = 0;
    for (std::size_t index = position_; index < text_.size(); ++index) {
        char c = text_[index];
        if (c == '\\') {
            ++index;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            token = {Token::Kind::comment, position_, index + 1,
                     Unescape(text_.substr(position_ + 1, index - position_ - 1))};
            position_ = index + 1;
            return true;
        }
    }
    return false; // never closed: the parenthesis is an ordinary character
}

void AddressReader::ReadAtom(bool stopAtColon, Token& token)
{
    std::size_t start = position_;
    ++position_; // the first character belongs to the atom whatever it is
    while (position_ < text_.size()) {
        char c = text_[position_];
        if (IsSpace(c) || IsSeparator(c) || c == '<' || c == '"' ||
            (c == '(' && !placeholders_) || (c == ':' && stopAtColon))
            break;
        ++position_;
    }
    token = {Token::Kind::atom, start, position_, std::string(text_.substr(start, position_ - start))};
}

bool AddressReader::ReadToken(bool allowGroup, bool atPhraseStart, bool phraseHasAt, Token& token)
{
    char c = text_[position_];
    if (c == '"' && ReadQuoted(token))
        return true;
    if (c == '(' && !placeholders_ && ReadComment(token))
        return true;
    // A ":" ends a group's name: a phrase before it, and no "@" in that phrase.
    bool groupColon = allowGroup && !phraseHasAt;
    if (c == ':' && groupColon && !atPhraseStart)
        return false;
    ReadAtom(groupColon, token);
    return true;
}

AddressReader::Phrase AddressReader::ReadPhrase(bool allowGroup)
{
    Phrase phrase;
    phrase.text = text_;
    bool hasAt = false;
    while (SkipWhiteSpace()) {
        char c = text_[position_];
        if (IsSeparator(c) || c == '<')
            break;
        Token token;
        if (!ReadToken(allowGroup, phrase.tokens.empty(), hasAt, token))
            break;
        hasAt = hasAt || (token.kind == Token::Kind::atom && token.value.find('@') != std::string::npos);
        phrase.tokens.push_back(std::move(token));
    }
    return phrase;
}

AddressEntry AddressReader::ReadEntry(bool allowGroup)
{
    std::size_t start = position_;
    Phrase phrase = ReadPhrase(allowGroup);
    char stop = Peek();
    if (stop == '<')
        return AngleEntry(phrase);
    if (stop == ':' && allowGroup && phrase.HasWords()) {
        ++position_;
        return {AddressEntry::Kind::groupStart, {}, WithoutApostrophes(phrase.Words())};
    }
    if (!phrase.tokens.empty())
        position_ = phrase.tokens.back().end;
    else if (position_ == start && !AtEnd() && !IsSeparator(stop))
        ++position_; // never stand still
    return BareEntry(phrase);
}

AddressEntry AddressReader::AngleEntry(const Phrase& before)
{
    std::size_t close = text_.find('>', position_ + 1);
    std::string_view inside = close == std::string_view::npos
                                  ? text_.substr(position_ + 1)
                                  : text_.substr(position_ + 1, close - position_ - 1);
    position_ = close == std::string_view::npos ? text_.size() : close + 1;
    AddressEntry entry;
    inside = TrimWhiteSpace(inside);
    // An obsolete source route "@relay,@relay:" before the address is no part of it.
    if (!inside.empty() && inside.front() == '@' && inside.find(':') != std::string_view::npos)
        inside = TrimWhiteSpace(inside.substr(inside.find(':') + 1));
    entry.address = inside;
    entry.displayName = WithoutApostrophes(before.Words());
    if (entry.displayName.empty())
        entry.displayName = before.Comments();

    // After the ">": comments, or the name of an address written before its name ("<a@b.c>
    // Ann"); words that another "<" follows begin the next address.
    std::size_t afterAngle = position_;
    Phrase after = ReadPhrase(false);
    bool nextAddress = Peek() == '<';
    if (nextAddress || (after.HasWords() && !entry.displayName.empty())) {
        position_ = afterAngle;
    } else if (!after.tokens.empty()) {
        position_ = after.tokens.back().end;
        if (entry.displayName.empty()) {
            entry.displayName = WithoutApostrophes(after.Words());
            if (entry.displayName.empty())
                entry.displayName = after.Comments();
        }
    }
    return entry;
}

// Without angle brackets: the address is the text of the words that are not a name; a word in
// double quotes (or in apostrophes) standing on its own is the name, else a comment is.
AddressEntry AddressReader::BareEntry(const Phrase& phrase) const
{
    std::string quotedNames;
    std::size_t addressStart = std::string_view::npos;
    std::size_t addressEnd = 0;
    const auto& tokens = phrase.tokens;
    std::size_t index = 0;
    while (index < tokens.size()) {
        if (tokens[index].kind == Token::Kind::comment) {
            ++index;
            continue;
        }
        // A word: tokens that touch each other, such as "\"john doe\"@example.com".
        std::size_t last = index;
        while (last + 1 < tokens.size() && tokens[last + 1].kind != Token::Kind::comment &&
               tokens[last + 1].start == tokens[last].end)
            ++last;
        const Token& first = tokens[index];
        bool single = last == index;
        bool quotedName = single && first.kind == Token::Kind::quoted;
        bool apostropheName = single && first.kind == Token::Kind::atom &&
                              first.value.find('@') == std::string::npos &&
                              WithoutApostrophes(first.value) != first.value;
        if (quotedName || apostropheName) {
            if (!quotedNames.empty())
                quotedNames += ' ';
            quotedNames += quotedName ? first.value : WithoutApostrophes(first.value);
        } else {
            if (addressStart == std::string_view::npos)
                addressStart = first.start;
            addressEnd = tokens[last].end;
        }
        index = last + 1;
    }
    AddressEntry entry;
    if (addressStart != std::string_view::npos)
        entry.address = TrimWhiteSpace(text_.substr(addressStart, addressEnd - addressStart));
    entry.displayName = TrimWhiteSpace(quotedNames);
    if (entry.displayName.empty())
        entry.displayName = phrase.Comments();
    return entry;
}

std::string QuoteDisplayName(std::string_view name)
{
    if (name.find_first_of(kNameSpecials) == std::string_view::npos)
        return std::string(name);
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}
