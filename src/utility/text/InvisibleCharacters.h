// Characters a reader cannot see, or that change how the text around them shows: a text that
// must say what it holds (an address, a line shown in a refusal) names or escapes them.
#pragma once

#include <string>
#include <vector>

enum class InvisibleKind {
    None,
    Control,   // C0 and C1 controls and DEL
    Separator, // spaces other than the blank U+0020, the line and paragraph separators
    Direction, // bidirectional marks, embeddings, overrides and isolates
    Format,    // the other format characters (general category Cf): U+200B, U+00AD, U+FEFF...
};

// The kind of the character, by the general categories of Unicode 15.
InvisibleKind ClassifyInvisible(char32_t character);

// Every character of the kind Direction, in order.
std::vector<char32_t> DirectionCharacters();

// How a message names a character: "U+00F6", "U+1D173".
std::string CodePointName(char32_t character);
