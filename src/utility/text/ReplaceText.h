// Replacing every occurrence of a text inside another.
#pragma once

#include <string>
#include <string_view>

// Replaces every occurrence of `from` by `to`, left to right and without overlaps; replaced text
// is not searched again. Nothing happens for an empty `from`. One pass: the text is built anew.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
