// Finding the parts of a multipart body. A delimiter line begins a line with "--" and the
// boundary, followed only by blanks or TABs up to the line end, or by "--" for the closing
// delimiter (anything after that is ignored). A longer boundary that merely begins with this one
// is no delimiter, so nested multiparts with related boundaries are cut where they should be.
//
// The line end before a delimiter belongs to the delimiter; the text between the body start and
// the first delimiter is the preamble; the epilogue after the closing delimiter is dropped. A
// body that ends without its closing delimiter ends its last part at the end of the text, and
// delimiter lines after a closing one (a nested multipart that reused this boundary closed it
// early) go on delimiting parts, so their parts are kept. Parts that hold only white space are
// skipped.
#pragma once

#include <string_view>
#include <vector>

struct MultipartLayout {
    bool hasDelimiter = false; // false: no delimiter line at all, the body is not multipart
    bool closed = false;       // the closing delimiter was seen
    std::string_view preamble;
    std::vector<std::string_view> parts; // views into the scanned body
};

// Scans the body for the parts delimited by `boundary`; an empty boundary finds no delimiter.
MultipartLayout ScanMultipartBody(std::string_view body, std::string_view boundary);
