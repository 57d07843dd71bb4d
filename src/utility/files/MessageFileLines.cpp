/*
 * Line loops that share the file position: skipping the header first leaves just the body to copy.
 */
#include "utility/files/MessageFileLines.h"

#include <string>

void SkipHeaderLines(StdioFile& file)
{
    std::string line;
    while (file.ReadString(line) && !line.empty()) {
    }
}

void CopyRemainingLines(StdioFile& source, StdioFile& target)
{
    std::string line;
    while (source.ReadString(line)) {
        line += '\n';
        target.WriteString(line);
    }
}
