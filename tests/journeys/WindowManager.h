// A window manager on the test's X display (openbox), as on a person's desktop: it decides which
// window has the keyboard, where new windows go and how they are framed. Journeys about focus and
// keys start one, so that they see what a person sees rather than what a bare X server allows.
#pragma once

#include "support/ChildProcess.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace journeys {

// The window that the window manager says is active, the one that has the keyboard
// (_NET_ACTIVE_WINDOW of the root window); 0 when it names none.
std::uint32_t ActiveWindowOnDisplay();

class WindowManager {
public:
    // Starts openbox and returns once it manages the display (it announced itself on the root
    // window); a failure saying why when it did not within the step's bound.
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    std::filesystem::path folder_;
    std::unique_ptr<testsupport::ChildProcess> process_;
};

} // namespace journeys
