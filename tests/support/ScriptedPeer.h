// A misbehaving mail server for client tests: scripted_peer.py (Python asyncio) on a free port of
// 127.0.0.1, playing the same list of steps to every connection (see the script's header for the
// steps). It reports how many bytes each finished connection took from it.
//
//   testsupport::ScriptedPeer peer(R"([["send", "+OK\r\n"], ["read"], ["repeat", "x\r\n", 0.2, -1]])");
//   ... connect a client to 127.0.0.1:peer.Port() ...
#pragma once

#include "support/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
    // The bytes each finished connection took, in the order they finished. Waits up to ten
    // seconds for `connections` of them to finish.
    std::vector<long long> SentBytes(std::size_t connections = 0) const;

private:
    std::filesystem::path folder_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// A JSON string literal of the text, for building scripts.
std::string JsonString(const std::string& text);

} // namespace testsupport
