// The SQL function split(text, separators, n), registered by sqlite3_connection::registersplit.
// The job store's migration scripts use it to take single account ids out of a list.
//
// The text is cut at every character (code point) that occurs in the separators; separators
// belong to no token and empty tokens are dropped. With empty separators the whole text is one
// token (none when it is empty). The result is token n counted from 0, or the empty text when n is
// negative or not below the number of tokens. NULL reads as the empty text for the first two
// arguments and as 0 for n.
#pragma once

struct sqlite3_context;
struct sqlite3_value;

namespace sqlite3x {

void SqlSplitFunction(sqlite3_context* context, int argumentCount, sqlite3_value** arguments);

} // namespace sqlite3x
