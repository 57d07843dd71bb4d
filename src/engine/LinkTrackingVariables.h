// The merge variables of the click-tracking links ("LINK: " + the link's name), which the rules
// and the messenger ask for before they personalise a message. Click tracking, above them, puts
// the function that sets them in place at start-up; until it does, there are no link variables.
#pragma once

#include <functional>

using LinkTrackingVariablesSetter = std::function<void()>;

// Replaces the function (an empty one removes it). Safe from any thread.
void SetLinkTrackingVariablesSetter(LinkTrackingVariablesSetter setter);
// Runs the function on the calling thread's variables. Never fails: a link file that cannot be
// read only means some link variables are missing, so every error is logged and dropped.
void SetLinkTrackingVariables();
