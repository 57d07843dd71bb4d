/*
 * Builds shell scripts that append one line per call to a file in their own folder, and reads that
 * file back for the test. Writer and reader share the file's name and its form of one call per
 * line. A separate check asks /proc about a process.
 */
#include "support/RecordingScript.h"

#include "support/TestSupport.h"

#include <fstream>
#include <sstream>

namespace testsupport {

void WriteRecordingScript(const std::filesystem::path& path, const std::string& name,
                          const std::string& rest)
{
    // The name lands inside double quotes in the script, so the shell expands a "$" in it.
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
    // No file means no call since the last look, which is an empty result and not an error.
    if (!std::filesystem::exists(file))
        return calls;
    std::istringstream lines(ReadFileBytes(file));
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    std::filesystem::remove(file);
    return calls;
}

bool ProcessRuns(const std::string& pid)
{
    const std::string id = pid.substr(0, pid.find('\n'));
    std::ifstream stat("/proc/" + id + "/stat");
    std::string line;
    if (id.empty() || !std::getline(stat, line))
        return false;
    // The program name stands in parentheses and may itself hold spaces or ")", so the state is
    // looked for after the last one: in "12 (a) b) S 1" it is the "S", two places on.
    const auto state = line.rfind(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z';
}

} // namespace testsupport
