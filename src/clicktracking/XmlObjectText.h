// The text form of an object-stream document: no XML declaration, every element on a line of
// its own ending in CR LF, no indentation, an element without children as an empty-element tag,
// attributes in their order as name="value" separated by one blank, and "<", "&", ">", "'" and
// the double quote written as the five predefined entities. Line breaks and tabs in a value are
// written as character references so that they read back unchanged.
#pragma once

#include <string>

typedef struct _xmlNode xmlNode;

namespace ObjectStream {

// Appends the element, its attributes and its child elements; other nodes are left out.
void AppendElementText(const xmlNode* element, std::string& text);

} // namespace ObjectStream
