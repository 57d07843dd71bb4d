// Protocol-trace sinks of the mail line clients. A client hands its logger every connect, every
// block it sends, every line it receives, every failure code and every explicit disconnect.
// Credentials never reach a logger: the clients pass a masked text in their place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace Utility {

class SocketLogger {
public:
    virtual ~SocketLogger() = default;
    virtual void OnConnect(const std::string& host, int port, int timeout) = 0;
    virtual void OnDisconnect() = 0;
    virtual void OnReceive(const char* data, std::size_t length) = 0;
    virtual void OnSend(const char* data, std::size_t length) = 0;
    virtual void OnError(int code) = 0;
};

class NullSocketLogger final : public SocketLogger {
public:
    void OnConnect(const std::string&, int, int) override {}
    void OnDisconnect() override {}
    void OnReceive(const char*, std::size_t) override {}
    void OnSend(const char*, std::size_t) override {}
    void OnError(int) override {}
};

// Appends the trace to a file, flushed after every call, so a trace survives a crash up to the
// last event. A file that cannot be opened makes a silent logger; writing never fails the caller.
//   "Connect to <host>:<port> (timeout: <seconds>)\r\n", sent bytes as they are, received lines
//   behind ">", "Error code: <n>\r\n", "Explicit disconnect\r\n".
class FileSocketLogger final : public SocketLogger {
public:
    explicit FileSocketLogger(const std::filesystem::path& path);

    void OnConnect(const std::string& host, int port, int timeout) override;
    void OnDisconnect() override;
    void OnReceive(const char* data, std::size_t length) override;
    void OnSend(const char* data, std::size_t length) override;
    void OnError(int code) override;

private:
    void Write(const char* data, std::size_t length);

    std::ofstream out_;
};

} // namespace Utility
