// Finding the parts of a multipart body. A delimiter line begins a line with "--" and the
// boundary, followed only by blanks or TABs up to the line end, or by "--" for the closing
// delimiter (anything after that is ignored). A longer boundary that merely begins with this one
// is no delimiter, so nested multiparts with related boundaries are cut where they should be.
//
// The line end before a delimiter belongs to the delimiter; the text between the body start and
// the first delimiter is the preamble; the text after the last closing delimiter line is the
// epilogue. A body that ends without its closing delimiter ends its last part at the end of the
// text, and delimiter lines after a closing one (a nested multipart that reused this boundary
// closed it early) go on delimiting parts, so their parts are kept. Parts that hold only white
// space are marked, not dropped, so the caller knows which delimiter closed what.
#pragma once

#include <string_view>
#include <vector>

struct MultipartSection {
    std::string_view text;  // a view into the scanned body
    bool blank = false;     // only white space
    bool closes = false;    // the delimiter line after it is a closing one
    std::size_t end = 0;    // the offset in the body just after that delimiter line's line end
};

struct MultipartLayout {
    bool hasDelimiter = false; // false: no delimiter line at all, the body is not multipart
    bool closed = false;       // the closing delimiter was seen
    std::string_view preamble;
    std::vector<MultipartSection> parts;
    std::string_view epilogue; // after the last closing delimiter line
};

// Scans the body for the parts delimited by `boundary`; an empty boundary finds no delimiter.
MultipartLayout ScanMultipartBody(std::string_view body, std::string_view boundary);
