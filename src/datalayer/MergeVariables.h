// Merge variables: the values that personalise a message (the recipient's name, the sender's
// address, a custom field, a tracking link), and the placeholders "$(Name)" in texts and messages
// that are replaced by them.
//
// Every thread has its own variable context: the current variables and a stack of saved copies,
// so engine threads personalise messages side by side without seeing each other's values. Code
// that prepares a message sets the variables of the moment, then expands a text or a whole
// message; the expansion converts every value to the form of the text it goes into (plain values
// HTML-escaped in HTML parts, HTML values reduced to text in plain parts and headers), expands
// placeholders that values hold themselves, and leaves the variables as they were.
//
// Values taken from outside (a sender's name, the fields of a received message, parse fields)
// are set with SetLiteralVariable: they are inserted as they stand, so a placeholder that a
// sender typed into them is never expanded.
//
// Names are case-insensitive, and "Name" and "Sender-Name" stand for "Full-Name", "Sender-Email"
// for "Email". The variables of a thread can be written to a text and read back
// (MergeVariableArchive.h). Kept below the rules and follow-ups that also expand address
// patterns and messages with them.
#pragma once

#include "mime/Message.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// One value.
struct CPMVariable {
    std::string value;
    std::int32_t html = 0; // 1 when `value` is HTML, 0 when it is plain text
    bool literal = false;  // inserted as it stands: its own placeholders are never expanded

    bool operator==(const CPMVariable& other) const = default;
};

// Orders names by their lower-case forms (ASCII letters folded), byte by byte.
struct VariableNameLess {
    bool operator()(const std::string& left, const std::string& right) const;
};

using VariableMap = std::map<std::string, CPMVariable, VariableNameLess>;

// The placeholder delimiters "$(" and ")".
inline constexpr std::string_view kVariableOpener = "$(";
inline constexpr std::string_view kVariableCloser = ")";

// "Sender-Email" -> "Email"; "Sender-Name" and "Name" -> "Full-Name"; any case; others as given.
std::string NormalizeVariableName(std::string_view name);

void SetVariable(std::string_view name, std::string_view value, bool html);
// A value from outside text: expanded into texts as it stands (see above).
void SetLiteralVariable(std::string_view name, std::string_view value, bool html);
// The value, or "" when there is none.
std::string GetVariable(std::string_view name);
// The calling thread's current variables themselves.
VariableMap& GetVariables();
void ClearVariables();
void PushVariables();
// Restores the copy pushed last; the Internal error, changing nothing, when none was pushed.
void PopVariables();

// Changes each value inserted by ReplaceVariables before it goes into the text.
using VariableValueFilter = std::function<std::string(const std::string& value)>;

// One left-to-right pass: each placeholder is replaced by its variable's value (unknown or
// empty: the placeholder vanishes), and the inserted value is not scanned again. A placeholder
// without a closer, or with a line break before its closer, ends the pass, leaving the rest of
// the text as it is.
void ReplaceVariables(std::string& text, const VariableValueFilter& filter = {});
// Converts every current value to HTML or plain text, then expands the placeholders inside values
// that are not literal, with values that were expanded the same way (at most ten levels deep, so
// a value that names itself ends).
void PrepareVariables(bool targetIsHtml);
// Expands the text with values in its form, leaving the current variables as they were (also
// when a step throws). In an HTML text a value inside an attribute is the plain value escaped
// for the attribute, and one inside a link's address after some of it is the plain value
// percent-encoded (UTF-8). `filter` sees each value as it is inserted.
void ExpandVariables(std::string& text, bool textIsHtml, const VariableValueFilter& filter = {});
// ExpandVariables on every header value of the root (as plain text) and on the body of every
// text part (as HTML in HTML parts).
void ExpandMessageVariables(CMessage& message);

// Hands "$(" and ")" to the utility layer's placeholder test (ContainsVariablePlaceholder), by
// which address parsing keeps "$(Email)" whole. Every operation here does it first; code that
// parses addresses before any merge variable is used calls it itself (start-up does).
void ShareVariableDelimiters();

// "$(" + name + ")".
std::string MakeVariablePlaceholder(std::string_view name);
