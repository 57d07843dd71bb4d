// Parameters inside header values ("text/plain; charset=utf-8", "attachment; filename=a.pdf").
//
// Two readers exist because the message model uses two: the field-level one that text parts use
// for "charset" (a parameter after the start of the value or a ";", its value as it stands) and
// the entity-level one for file names (quoted strings unquoted, and RFC 2231 forms understood).
// Neither uses regular expressions: they run while every message is parsed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where "name=" stands in a value: after the start or a ";" (then white space), name matched
// without regard to case. The parameter's value runs from `valueStart` to the next ";", line end
// or the end of the value, unchanged (quotes stay).
struct ParameterMatch {
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};
std::optional<ParameterMatch> FindParameter(std::string_view value, std::string_view name);

// The value of the parameter as FindParameter finds it, "" when absent.
std::string ReadParameter(std::string_view value, std::string_view name);

// The value with the parameter set: its old value replaced, or "name=value" alone for an empty
// value, or added after a fold as LF TAB ";name=value".
std::string WriteParameter(std::string_view value, std::string_view name,
                           std::string_view parameterValue);

// The parameter of a read (unfolded, decoded) header value, for file names and the like. The name
// is found anywhere, without regard to case, when "=" follows it after blanks (so "name" also
// matches the end of "filename"). A quoted value is unquoted ("\\" and "\"" unescaped); any other
// runs to the next ";" with trailing white space removed. When no such name is found, the RFC 2231
// forms "name*=charset''%XX" and "name*0=", "name*1*=", ... are read and converted to UTF-8.
// "" when absent.
std::string GetHeaderParameter(std::string_view value, std::string_view name);

// The text as a quoted parameter value: "\" and the double quote escaped with a backslash,
// control characters dropped.
std::string QuoteParameterValue(std::string_view text);

// "name*=utf-8''" and the UTF-8 text percent-encoded (RFC 2231), control characters dropped. A
// long text is cut into sections "name*0*=utf-8''...;" LF blank "name*1*=..." so that no header
// line grows too long; a cut never splits a "%XX".
std::string EncodeExtendedParameter(std::string_view name, std::string_view text);
