// Conversions between UTF-8 (every text in memory), UTF-16 and other charsets, through iconv.
//
// Charsets are named as MIME names them ("utf-8", "windows-1252", "KOI8-R"), case ignored. Names
// that come from messages are checked before iconv sees them. Conversions never fail on content:
// bytes a charset cannot read become U+FFFD, characters a charset cannot hold become "?", and a
// non-empty input never gives an empty result.
#pragma once

#include <string>
#include <string_view>

// The charset every encoded word and 8-bit text part is labelled with: "utf-8".
std::string GetDefaultCharset();

// The legacy code page: the charset of texts the Windows program wrote without saying so (table
// and memo files, INI files, messages without a charset). Process-wide; "windows-1252" until set.
// Setting an unknown charset throws CZqkException and keeps the previous one.
void SetLegacyCodePage(const std::string& charset);
std::string GetLegacyCodePage();

// True when iconv can read the named charset.
bool IsKnownCharset(std::string_view charset);

// Bytes in a declared charset as UTF-8. An unknown charset is read as windows-1252; so are
// "us-ascii" and "iso-8859-1", whose labels mail programs put on windows-1252 text.
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset);

// The reading rule for texts without a declared charset: valid UTF-8 is taken as it is, anything
// else is read in the legacy code page.
std::string UndeclaredTextToUtf8(std::string_view bytes);

// UTF-8 text as bytes in a charset. An unknown charset throws the internal error (CZqkException).
std::string Utf8ToCodePage(std::string_view text, std::string_view charset);
std::string WideToCodePage(std::u16string_view text, std::string_view charset);
// Bytes in a charset as UTF-16; an unknown charset is read as windows-1252.
std::u16string CodePageToWide(std::string_view bytes, std::string_view charset);
