// What a file holds, judged by its bytes rather than its name: whether it is a picture (and of
// which type) and whether it is text. A name can say anything; a part that a message carries as
// a picture or a style sheet must be one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How many leading bytes PictureMimeTypeOfContent needs to recognise every type it knows.
inline constexpr std::size_t kPictureSniffSize = 4096;

// The MIME type of a picture by its leading bytes: PNG, GIF, JPEG, WebP, BMP, ICO, or SVG (UTF-8
// text whose markup opens an <svg> element). Nothing for any other content. `head` may be cut
// short of the whole file; `truncated` says it was, so that a character split at its end does
// not make an SVG look like binary data.
std::optional<std::string> PictureMimeTypeOfContent(std::string_view head, bool truncated = false);

// Valid UTF-8 without NUL bytes: what a style sheet or any other text file is made of.
bool IsTextContent(std::string_view bytes);
