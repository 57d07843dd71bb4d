// A misbehaving mail server for client tests: scripted_peer.py (Python asyncio) on a free port of
// 127.0.0.1, playing the same list of steps to every connection (see the script's header for the
// steps).
//
//   testsupport::ScriptedPeer peer(R"([["send", "+OK\r\n"], ["read"], ["repeat", "x\r\n", 0.2, -1]])");
//   ... connect a client to 127.0.0.1:peer.Port() ...
#pragma once

#include "support/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class ScriptedPeer {
public:
    // "" when the peer can run on this machine, else why not: the test skips with the text.
    static std::string MissingReason();

    // Starts the peer and waits until it accepts connections; throws when it cannot start.
    explicit ScriptedPeer(const std::string& scriptJson);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return port_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// A JSON string literal of the text, for building scripts.
std::string JsonString(const std::string& text);

} // namespace testsupport
