// The one reader of address texts, for addresses users type and for the address fields of
// received mail: the RFC 5322 forms (phrases, quoted strings with backslash escapes, nested
// comments, angle addresses, groups) and the forms people type (a name in quotes or parentheses
// before or after a bare address, "<a@b.c> Ann", ";" between addresses, a missing comma between
// two angle addresses). It reads the text as it stands: encoded words in names are left for the
// caller to decode, after the structure is known.
//
// It reads in one pass, so a text of many addresses costs time in proportion to its length. A
// text that holds a merge-field placeholder ("$(Email)") has no comments: its parentheses belong
// to the placeholders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct AddressEntry {
    enum class Kind {
        mailbox,   // an address with its display name (either may be empty)
        groupStart // the name of a group and its ":"; members follow up to ";"
    };
    Kind kind = Kind::mailbox;
    std::string address;     // trimmed
    std::string displayName; // or the group's name; unquoted and trimmed
};

class AddressReader {
public:
    explicit AddressReader(std::string_view text);

    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position) { position_ = position; }
    // Moves past blanks, TABs, CRs and LFs; true when text remains.
    bool SkipWhiteSpace();
    bool AtEnd() const { return position_ >= text_.size(); }
    // The character at the position ('\0' at the end).
    char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
    void Advance() { ++position_; }

    // Reads one entry from the position (which must not stand on white space) and stops after it,
    // before a following "," or ";" and before text that begins another entry. Reads at least one
    // character unless the position stands on "," or ";" (then the entry is empty). A group is
    // recognised only when `allowGroup` is set.
    AddressEntry ReadEntry(bool allowGroup);

private:
    struct Token;
    struct Phrase;

    Phrase ReadPhrase(bool allowGroup);
    bool ReadToken(bool allowGroup, bool atPhraseStart, bool phraseHasAt, Token& token);
    bool ReadQuoted(Token& token);
    bool ReadComment(Token& token);
    void ReadAtom(bool stopAtColon, Token& token);
    AddressEntry AngleEntry(const Phrase& before);
    AddressEntry BareEntry(const Phrase& phrase) const;

    std::string_view text_;
    std::size_t position_ = 0;
    bool placeholders_ = false;
};

// A display name written for a header: "" stays "", a name holding one of ( ) < > @ , ; : \ " . [ ]
// goes in double quotes with backslashes and double quotes escaped, any other name as it is.
std::string QuoteDisplayName(std::string_view name);
