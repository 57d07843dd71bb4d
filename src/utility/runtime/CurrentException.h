// The text of the exception being handled, for log lines written inside a catch-all handler, and
// the error box that tells the user about it.
#pragma once

#include <string>

// The message of a CZqkException, the description of any other standard exception, else
// "Unknown error" (also when no exception is being handled).
std::string DescribeCurrentException();

// Inside a catch-all handler: tells the user in the program's error box why a command failed
// (a CZqkException with its system error, any other standard exception with its text, anything
// else as an internal error). Where an exception would otherwise leave the event loop: a handler
// of the application, a deferred call.
void ShowCurrentException();
