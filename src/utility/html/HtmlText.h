// Plain text from HTML and HTML from plain text, and finding a tag in an HTML text. These are
// simple scanners, not an HTML parser: tags are recognised by the beginning of their text, and the
// plain text they make is meant for reading, not a faithful rendering. Texts are UTF-8; the
// scanners work on bytes, so characters of other scripts pass through unchanged.
//
// Positions are zero-based byte indexes; the end of a text is its length.
#pragma once

#include "utility/text/AsciiCase.h"

#include <cstddef>
#include <string>
#include <string_view>

// Plain text for reading: the edges of headings, paragraphs, divisions, quotations and list items
// end a line (a paragraph or heading starts after an empty one), list items start a line with a
// number or "* ", links get their address in parentheses, table rows start new lines and their
// cells are separated by a TAB, the content of <head>, <title>, <style> and <script> is left out,
// and every character reference is decoded (a no-break space as a blank). False, touching
// nothing, when `output` is null. `output` may be the object that `html` views: it is assigned
// only at the end.
bool HtmlToText(std::string_view html, std::string* output);

// HTML showing the text: "&", "<" and ">" escaped, TABs and the first blank of a line kept
// visible, every line break (CR LF or LF) made "<br>" CR LF. With `fragment` false the result is
// a whole document ("<html><body>...</body></html>"). False when `output` is null.
bool TextToHtml(std::string_view text, std::string* output, bool fragment);

// Finds the first tag whose text begins with `name` (case ignored): `start` receives the index of
// its "<", `end` the index after its ">" (or where its reading stopped). False when a pointer is
// null, the text is empty, or there is no such tag. Used with "body" and "/body" to insert text
// inside a document's body.
bool FindHtmlTag(std::string_view html, std::string_view name, std::ptrdiff_t* start,
                 std::ptrdiff_t* end);

// The pieces the three share.

// StartsWithNoCase (tag names) comes with utility/AsciiCase.h.

// The text of the tag starting with "<" at `position`, trimmed: "<  br/>" gives "br/", "</a>"
// gives "/a", and a comment "<!-- x -->" gives its content "x". `end` receives the index after
// the closing ">" (outside quotes), or the end of the text when none follows. "" with `end`
// untouched when no "<" stands at the position or `end` is null.
std::string ReadHtmlTag(std::string_view html, std::ptrdiff_t position, std::ptrdiff_t* end);

// When `opening` (compared with case) stands at `position`: true, with `output` the trimmed text
// up to `closing` (searched from `position` on) or to the end, and `end` the index after the
// closing delimiter or the end of the text.
bool ReadBetweenDelimiters(std::string_view text, std::string_view opening,
                           std::string_view closing, std::ptrdiff_t position, std::ptrdiff_t* end,
                           std::string* output);

// The text of the character reference starting with "&" at `position`, as HTML reads it: a named
// reference of HTML's list (case counts; the legacy names also without ";"), or "&#" and decimal
// or "&#x" and hexadecimal digits; a no-break space as a plain blank. "&" alone when no reference
// stands there (the rest is text). `end` receives the index after what was read. "" with `end`
// untouched when no "&" stands at the position or `end` is null.
std::string ReadHtmlEntity(std::string_view html, std::ptrdiff_t position, std::ptrdiff_t* end);

// Letters, digits, "#", "&" and ";": the characters a reference is read from.
bool IsEntityNameChar(char c);

// The value of the tag's "href=" attribute (quoted or up to white space), or "".
std::string GetHrefValue(std::string_view tag);

// The text with every character reference decoded as ReadHtmlEntity reads it, in one pass, so
// "&amp;lt;" ends as "&lt;".
std::string DecodeNamedEntities(std::string_view text);
