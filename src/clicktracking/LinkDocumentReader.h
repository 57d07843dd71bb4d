// The links of a "LinkTracker.dat" document, read as the text streams by: no tree of the document
// is built, so reading takes the memory of the links read and one element at a time, whatever the
// file's size. What it accepts is what the object stream (XmlObjectStream.h) would load: the
// root's first child element must be the link collection, whose links run up to its first element
// that is no link; every value missing from a link reads as empty text.
#pragma once

#include "clicktracking/Link.h"

#include <string_view>
#include <vector>

namespace LinkTracker {

class BoundedLinkFile;

struct LinkDocument {
    std::vector<CLink> links;
    // A link's number was not one (ReadStoredNumber): `links` are those before it.
    bool badNumber = false;
};

// `text` is UTF-8. Throws kLoadErrorText (CZqkException, code 0) when it is not well-formed XML
// or its root's first child is no link collection.
LinkDocument ReadLinkDocument(std::string_view text);
// The same of the rest of a link file, in UTF-8 or else in the legacy code page (the rule of
// text files that declare nothing), read as it streams by: the file's bytes are held whole only
// to be converted from the legacy code page. Throws the file's too-large text past its bound.
LinkDocument ReadLinkDocument(BoundedLinkFile& file);

} // namespace LinkTracker
