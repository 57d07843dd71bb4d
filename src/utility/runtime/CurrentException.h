// The text of the exception being handled, for log lines written inside a catch-all handler.
#pragma once

#include <string>

// The message of a CZqkException, the description of any other standard exception, else
// "Unknown error" (also when no exception is being handled).
std::string DescribeCurrentException();
