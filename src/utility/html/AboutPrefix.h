// Link targets as an HTML engine may report them: a target that the engine resolved against an
// empty page ("about:blank#top", "about:page%20one.htm") is turned back into what the author
// wrote.
#pragma once

#include <string>
#include <string_view>

// The target unchanged when it does not begin with "about:" (case counts). Otherwise the text
// after a leading "about:blank", else after "about:", with its %XX escapes decoded. An escape that
// is malformed or stands for NUL stays as it is.
std::string StripAboutPrefix(std::string_view target);

// The text with each %XX escape (two hexadecimal digits) replaced by its byte; malformed escapes
// and %00 stay as they are.
std::string UrlUnescape(std::string_view text);
