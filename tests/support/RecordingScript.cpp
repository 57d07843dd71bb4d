#include "support/RecordingScript.h"

#include "support/TestSupport.h"

#include <sstream>

namespace testsupport {

void WriteRecordingScript(const std::filesystem::path& path, const std::string& name,
                          const std::string& rest)
{
    WriteFileBytes(path, "#!/bin/sh\n"
                         "here=$(dirname \"$0\")\n"
                         "line=\"" +
                             name +
                             "\"\n"
                             "for argument in \"$@\"; do line=\"$line[$argument]\"; done\n"
                             "echo \"$line\" >> \"$here/calls.txt\"\n" +
                             rest);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::vector<std::string> TakeRecordedCalls(const std::filesystem::path& folder)
{
    std::vector<std::string> calls;
    const std::filesystem::path file = folder / "calls.txt";
    if (!std::filesystem::exists(file))
        return calls;
    std::istringstream lines(ReadFileBytes(file));
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    std::filesystem::remove(file);
    return calls;
}

} // namespace testsupport
