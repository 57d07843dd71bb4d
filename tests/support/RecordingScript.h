// Stand-ins for outside programs that the program runs (the dial-up helper, NetworkManager's
// tools): shell scripts that first note each call as one line, their name and then each argument
// in brackets ("nmcli[connection][up][id][Office ISP]"), in "calls.txt" beside them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Writes the executable script: "#!/bin/sh", the noting of the call under `name` (may be empty),
// then `rest`, in which "$here" is the script's folder.
void WriteRecordingScript(const std::filesystem::path& path, const std::string& name,
                          const std::string& rest);

// The calls noted in the folder since the last look: the file is removed.
std::vector<std::string> TakeRecordedCalls(const std::filesystem::path& folder);

// Whether the process of that id (as a stand-in noted its "$$", a line end may follow) still
// runs; a zombie has ended.
bool ProcessRuns(const std::string& pid);

} // namespace testsupport
