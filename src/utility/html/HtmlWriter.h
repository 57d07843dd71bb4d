// Writes a node of a parsed HTML document back as HTML text. Unlike libxml2's own HTML
// serialiser it leaves attribute values as they are (no percent-escaping of addresses), so merge
// fields and tracking addresses inside links survive a round trip. Texts are UTF-8.
#pragma once

#include <string>

struct _xmlNode;

// The element with everything inside it: its outer HTML.
std::string WriteOuterHtml(const _xmlNode* element);
