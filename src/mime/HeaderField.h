// One header field (a name and its stored value) and the rules for storing and reading values.
//
// A stored value is the field as message text holds it: possibly folded (an LF followed by a TAB
// or blank) and holding RFC 2047 encoded words, without the line end that closes the field.
// Readers get the read form: unfolded and decoded (DecodeFieldValue). Values given from data are
// made safe before they are stored: a line break that would start a new header line becomes a
// blank, "Subject" and the address fields are encoded as needed, and long lines are folded.
#pragma once

#include "utility/text/AsciiCase.h"
#include "utility/address/EmailAddressList.h"

#include <cstddef>
#include <string>
#include <string_view>

struct HeaderField {
    std::string name;
    std::string value; // the stored form
};

// A name a field may carry: printable ASCII without ":" and blanks (RFC 5322), not empty.
bool IsValidFieldName(std::string_view name);

// "From", "To", "Reply-To", "CC", "BCC".
bool IsAddressFieldName(std::string_view name);
// The address fields, "Subject" and "X-Zqk-Subject-Override".
bool IsEncodedFieldName(std::string_view name);

// The value with every CR or LF that would start a new header line made a blank: CR LF becomes
// LF, an LF followed by a blank or TAB stays (a fold) unless only white space follows it on its
// line, every other CR and LF becomes a blank; white space at both ends is removed. A value set
// from data can therefore never add a header line of its own.
std::string RemoveHeaderLineBreaks(std::string_view value);

// The stored form of a value given from data: RemoveHeaderLineBreaks; for an address field the
// addresses re-formatted ("Ann <a@b.c>,b@c.d", display names that need it as Q words); for
// "Subject" and "X-Zqk-Subject-Override" the text as Q words when it needs encoding; then lines
// longer than 78 characters folded.
std::string EncodeFieldValue(std::string_view name, std::string_view value);

// The stored form of a value read from message text (the field's lines joined, continuation
// lines after an LF): text that is not UTF-8 is converted with the legacy code page, and an
// encoded field whose text needs encoding is encoded as EncodeFieldValue does, as long as its
// addresses can all be read. Nothing else changes, so a parsed header renders as it was read.
std::string EncodeParsedFieldValue(std::string_view name, std::string_view value);

// The field's value becomes EncodeFieldValue of its name and the value.
void SetFieldValue(HeaderField& field, std::string_view value);
// The text is stored as SetFieldValue would store it and added after the old value; the white
// space it begins with stays between the two (a fold as a fold, other line breaks as a blank).
void AppendFieldValue(HeaderField& field, std::string_view text);
// A field of that name with the value stored through SetFieldValue.
HeaderField MakeHeaderField(std::string_view name, std::string_view value);

// The read form of a field: UnfoldHeaderValue, then DecodeHeaderText (a word labelled UTF-8 that
// holds other bytes is read in the legacy code page, so the read form is always UTF-8). An
// address field is read as addresses first and written again from them (each as FormatEmailAddress
// writes it, joined by ", ", empty entries left out, groups kept), so a decoded name that holds
// "," or "<" stays one quoted name; one of more than kMaxFieldAddresses entries is read as text.
std::string DecodeFieldValue(const HeaderField& field);

// The most addresses read from one field of a message; a field of more is read as text.
inline constexpr std::size_t kMaxFieldAddresses = 10000;

// The addresses of an address field: its stored value read with the address grammar, then each
// display name and group name decoded. Encoded words cannot add, move or hide an address. At
// most kMaxFieldAddresses entries (IsComplete() is false when there were more). "From", "Sender"
// and "Reply-To" are read as JoinSenderNameParts reads them ("Smith, John <j@x.org>" is one
// mailbox named "Smith, John").
EmailAddressList ReadFieldAddresses(const HeaderField& field);

// A header line split at its first ":", both parts trimmed of white space. False, with the last
// error cleared, when the line is empty or holds no ":".
bool SplitHeaderLine(std::string_view line, std::string* name, std::string* value);
