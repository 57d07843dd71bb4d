// Parameters inside header values ("text/plain; charset=utf-8", "attachment; filename=a.pdf"):
// one reader for all of them (charset, boundary, file names) and the writers.
//
// A value is its main part (a type, a disposition), then parameters "name=value" separated by
// ";" outside quotes; a value may also begin with a parameter ("charset=x"). Names compare whole,
// without regard to case. A value is a quoted string (a backslash escapes only "\" and the double
// quote, so Windows paths keep theirs; one never closed runs to the end), a text in apostrophes,
// or a token that ends at white space or ";". RFC 2231 values ("name*=charset''%XX", sections
// "name*0=", "name*1*=", ...) are joined and converted to UTF-8, and win over a plain value of
// the same name. No regular expressions: this runs for every part of every message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where the value of the first plain (not RFC 2231) parameter of that name stands, as written
// (quotes included).
struct ParameterMatch {
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};
std::optional<ParameterMatch> FindParameter(std::string_view value, std::string_view name);

// The value of the parameter, unquoted; "" when absent. Encoded words in it are left as they are.
std::string GetHeaderParameter(std::string_view value, std::string_view name);

// The value with the parameter set to `text`, written as given (the caller quotes it): the old
// value replaced (RFC 2231 forms of the name removed), or "name=text" alone for an empty value, or
// added after a fold as LF TAB ";name=text".
std::string WriteParameter(std::string_view value, std::string_view name, std::string_view text);

// The text as a quoted parameter value: "\" and the double quote escaped with a backslash,
// control characters dropped.
std::string QuoteParameterValue(std::string_view text);

// "name*=utf-8''" and the UTF-8 text percent-encoded (RFC 2231), control characters dropped. A
// long text is cut into sections "name*0*=utf-8''...;" LF blank "name*1*=..." so that no header
// line grows too long; a cut never splits a "%XX".
std::string EncodeExtendedParameter(std::string_view name, std::string_view text);
