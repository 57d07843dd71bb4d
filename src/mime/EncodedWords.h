// RFC 2047 encoded words in header values: decoding them into UTF-8 text, and encoding header
// texts and display names that need it.
//
// Decoding converts each word from its declared charset (an unknown one is read as
// windows-1252); a malformed word is never an error and stays in the text as it stands.
#pragma once

#include "utility/address/EmailAddress.h"
#include "utility/address/EmailAddressList.h"

#include <cstddef>
#include <string>
#include <string_view>

// The parts of "=?" charset "?" letter "?" encoded text "?=". The views point into the parsed text.
struct EncodedWord {
    std::string_view charset;
    bool isBase64 = false; // every letter but q and Q selects Base64
    std::string_view encodedText;
    std::size_t next = 0; // the position after the closing "?="
};

// Reads an encoded word at `start`; false, with `word` untouched, when none stands there.
bool ParseEncodedWord(std::string_view text, std::size_t start, EncodedWord* word);

// What DecodeHeaderText does with the bytes of words labelled UTF-8 that are not UTF-8: keep them
// exactly (so DecodeHeaderText(EncodeHeaderWord(t)) gives t back byte for byte, whatever t holds),
// or read them in the legacy code page (for texts shown or compared as text).
enum class Utf8Words { keepBytes, repair };

// The text with every well-formed encoded word replaced by its characters. White space between
// two adjacent encoded words is dropped, and adjacent words in one charset are decoded together,
// so a character split across words comes out whole. Words in other charsets are converted to
// UTF-8.
std::string DecodeHeaderText(std::string_view text, Utf8Words utf8Words = Utf8Words::keepBytes);

// Every LF followed by a TAB or blank, together with it, becomes one blank.
std::string UnfoldHeaderValue(std::string_view text);

// False when the text holds "=?" (taken to be encoded already); else true when it holds "=" or
// any byte outside TAB, LF, CR and 0x20-0x7E.
bool NeedsHeaderEncoding(std::string_view text);

// The text as one Q word in the default charset when it needs encoding, else unchanged. The word
// is never split or folded.
std::string QEncodeHeaderText(std::string_view text);

// The text as one Q word in the default charset, whatever it holds.
std::string QEncodeWord(std::string_view text);
// The text as one Q word for a phrase (a display name or a group's name): letters, digits and
// "!*+-/" as they are, blank as "_", every other byte as "=XX" (RFC 2047 section 5 (3)), so the
// word never needs quotes.
std::string QEncodePhrase(std::string_view text);

// Appends the address to `target`, its display name made one Q word when it needs encoding. The
// word holds only the characters RFC 2047 allows in a phrase, so it is never put in quotes.
void EncodeAddressDisplayName(const EmailAddress& address, EmailAddressList& target);

// "=?" default charset "?B?" Base64 of the text's bytes (an LF after every 72 characters) "?=".
std::string EncodeHeaderWord(std::string_view text);
