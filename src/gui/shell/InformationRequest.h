// "--help" and "--version" on the command line are answered on standard output before anything
// else of the program starts: no data folder, no instance lock, no engine, no window.
#pragma once

#include <optional>

// The exit code when the first argument asked for information, which has then been printed;
// empty when the program is to start.
std::optional<int> AnswerInformationRequest(int argc, char** argv);
