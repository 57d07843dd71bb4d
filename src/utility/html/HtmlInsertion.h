// Where a text inserted into an HTML document lands, and the value in the form that place needs.
// A merge value goes into a page's text, into an attribute, or into the address of a link, and
// each asks for another encoding: a quote in a name must not end an attribute, a blank or a
// non-ASCII letter must not go raw into a URL.
//
// The scanner follows the tokenizer's states as far as they decide this (text, comment, tag,
// attribute name and value); it is fed the document piece by piece, as the text before each
// insertion point, and never sees what is inserted.
#pragma once

#include <string>
#include <string_view>

enum class HtmlInsertionKind {
    text,      // between tags, or in a comment
    attribute, // inside an attribute value, or as the whole of a link's address
    urlPart,   // inside a link's address, after some of it
};

class HtmlInsertionScanner {
public:
    // Reads the next piece of the document.
    void Advance(std::string_view piece);
    HtmlInsertionKind Kind() const;
    // The value stands without quotes around it ("href=..."): blanks must be escaped too.
    bool Unquoted() const { return state_ == State::beforeValue || state_ == State::unquotedValue; }

private:
    enum class State {
        text,
        markup,        // after "<", before the tag's name is known to begin
        comment,       // "<!--" up to "-->"
        tagName,
        beforeName,    // between attributes
        attributeName,
        afterName,     // blanks after an attribute's name
        beforeValue,   // after "="
        doubleQuoted,
        singleQuoted,
        unquotedValue,
    };

    void Step(char c);
    void StepOutsideTag(char c); // text, markup, comment
    void StepInTag(char c);      // a tag's name and its attributes' names
    void StepInValue(char c);    // an attribute's value
    void StartAttribute(char c);
    bool IsUrlAttribute() const;

    State state_ = State::text;
    std::string attribute_;     // the lower-case name of the attribute being read
    std::size_t valueLength_ = 0; // characters of its value so far, leading blanks not counted
    std::string recent_;        // the last characters read in markup, for "<!--" and "-->"
};

// "&", "<", ">", '"' and "'" as character references; when `unquoted`, blanks, "=" and "`" too.
std::string EscapeHtmlAttributeValue(std::string_view text, bool unquoted);

// Every byte but ASCII letters, digits and "-._~" as "%XX" (upper-case digits): the UTF-8 text
// as one component of a URL.
std::string PercentEncodeUrlComponent(std::string_view text);
