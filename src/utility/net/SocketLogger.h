// Protocol-trace sinks of the mail line clients. A client hands its logger every connect, every
// block it sends, every line it receives, every failure code and every explicit disconnect.
// Credentials never reach a logger: the clients pass a masked text in their place.
#pragma once

#include <cstddef>
#include <filesystem>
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

// Appends the trace to a file, written through at every call, so a trace survives a crash up to
// the last event. A file that cannot be opened makes a silent logger; writing never fails the
// caller.
//   "Connect to <host>:<port> (timeout: <seconds>)\r\n", sent bytes as they are, received lines
//   behind ">", "Error code: <n>\r\n", "Explicit disconnect\r\n".
// The file is made readable by its owner alone: a trace holds addresses and mail. It is bounded:
// once it has reached `sizeLimit` bytes it is renamed to "<name>.1" (replacing an older one) and
// a new one is begun, so a server that talks without end costs at most twice the limit on disk.
class FileSocketLogger final : public SocketLogger {
public:
    static constexpr std::size_t kDefaultSizeLimit = 8 * 1024 * 1024;

    explicit FileSocketLogger(const std::filesystem::path& path, std::size_t sizeLimit = kDefaultSizeLimit);
    ~FileSocketLogger() override;
    FileSocketLogger(const FileSocketLogger&) = delete;
    FileSocketLogger& operator=(const FileSocketLogger&) = delete;

    void OnConnect(const std::string& host, int port, int timeout) override;
    void OnDisconnect() override;
    void OnReceive(const char* data, std::size_t length) override;
    void OnSend(const char* data, std::size_t length) override;
    void OnError(int code) override;

private:
    void Write(const char* data, std::size_t length);
    void Open();
    void Rotate();

    std::filesystem::path path_;
    std::size_t sizeLimit_;
    std::size_t size_ = 0;
    int fd_ = -1;
};

} // namespace Utility
