/*
 * Checks an address against a short scheme list and for blanks, then passes it to xdg-open as one
 * argument with no shell between. Both checks come before the spawn, so a refused address starts
 * no process. A detached thread reaps the child, so the caller gets its answer at once.
 */
#include "utility/process/OpenUrl.h"

#include "utility/text/AsciiCase.h"
#include "utility/runtime/LastError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

bool HasAllowedScheme(std::string_view address)
{
    constexpr std::array<std::string_view, 3> kSchemes{"http://", "https://", "mailto:"};
    return std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view scheme) {
        // Refuses a bare scheme such as "mailto:" (7 characters against 7), and keeps std::equal
        // from reading past the end of a shorter address.
        if (address.size() <= scheme.size())
            return false;
        return std::equal(scheme.begin(), scheme.end(), address.begin(),
                          [](char a, char b) { return a == ToLowerAscii(b); });
    });
}

bool HasBlankOrControl(std::string_view address)
{
    return std::any_of(address.begin(), address.end(), [](char c) {
        // Through unsigned char a UTF-8 byte such as 0xC3 counts as 195 and passes; as a negative
        // char it would fall under the 0x20 bound.
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

} // namespace

bool OpenUrl(std::string_view address)
{
    if (!HasAllowedScheme(address) || HasBlankOrControl(address)) {
        SetLastErrorText("Only web (http, https) and mail (mailto) addresses can be opened: \"" +
                         std::string(address) + "\".");
        return false;
    }
    std::string program = "xdg-open";
    std::string argument(address);
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        SetLastErrorText("Cannot start xdg-open to open \"" + argument +
                         "\": " + FormatWin32Error(error));
        return false;
    }
    // Some handlers stay until the browser ends; reap the child without holding up the caller.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}
