// Quoted-printable and Base64 of whole texts and byte vectors, for bodies, header words and
// stored blobs. Texts are byte strings; decoded zero bytes are kept.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using ByteVector = std::vector<std::uint8_t>;

// Quoted-printable of the bytes; a text that does not end in a line end ends in "=" LF. An empty
// input gives "".
std::string QpEncode(std::span<const std::uint8_t> bytes);
std::string QpEncode(std::string_view text);
std::string QpDecode(std::string_view text);
// Appends the decoded bytes to `bytes`.
void QpDecodeToBytes(std::string_view text, ByteVector& bytes);

// Appends the Base64 text of the bytes (an LF after every 72 characters) to `text`.
void Base64Encode(std::span<const std::uint8_t> bytes, std::string& text);
std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::string Base64Encode(std::string_view bytes);
// Appends the bytes decoded from a Base64 text to `bytes`.
void Base64DecodeAppend(std::string_view text, ByteVector& bytes);
ByteVector Base64Decode(std::string_view text);

// The characters of a text as bytes, unchanged.
ByteVector TextToBytes(std::string_view text);
