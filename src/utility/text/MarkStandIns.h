// The text of an edit box over a stored text: each direction character (a mark, embedding,
// override or isolate) stands there as a character of its own from the private use plane, drawn
// as its name, so that none turns the box's text around. A stand-in is one character, so every
// edit (typing, cut and paste, drag, undo) keeps or removes it whole, and the way back is exact;
// a name a person types stays the letters they typed.
#pragma once

#include <string>

// The stand-in of a direction character, and the character a stand-in stands for (0 for any
// other character).
char32_t MarkStandIn(char32_t mark);
char32_t MarkOfStandIn(char32_t character);

// The text as the box holds it: each direction character replaced by its stand-in.
std::string WithMarkStandIns(std::string text);

// The text a box's text stands for: each stand-in replaced by its character. A stand-in that was
// in the stored text itself (a private use character from another program) comes back so too.
std::string WithoutMarkStandIns(std::string boxText);
