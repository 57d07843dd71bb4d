/*
 * Runs a Python script as a child process that plays a mail server, and escapes text for the steps
 * given to it. Both sides talk through a scratch folder: the steps go in before the child starts,
 * and the child's port file ends the wait and supplies the port number.
 */
#include "support/ScriptedPeer.h"

#include "support/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* python = "/usr/bin/python3";
constexpr auto startLimit = std::chrono::seconds(30);

} // namespace

std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

std::string ScriptedPeer::MissingReason()
{
    return access(python, X_OK) == 0 ? std::string() : std::string(python) + " is missing (install python3)";
}

ScriptedPeer::ScriptedPeer(const std::string& scriptJson) : folder_(MakeScratchFolder("scripted-peer"))
{
    WriteFileBytes(folder_ / "script.json", scriptJson);
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{python, PURSUIVO_SCRIPTED_PEER, folder_.string()}, folder_ / "peer.log");
    auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (!std::filesystem::exists(folder_ / "port")) {
        // A child that has ended stops the wait at once instead of using up the whole limit; its
        // log goes into the exception.
        if (!process_->Running() || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the scripted peer did not start: " + ReadFileBytes(folder_ / "peer.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    port_ = std::stoi(ReadFileBytes(folder_ / "port"));
}

ScriptedPeer::~ScriptedPeer() = default;

} // namespace testsupport
