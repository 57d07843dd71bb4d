#include "utility/net/SocketLogger.h"

#include <string>

namespace Utility {

FileSocketLogger::FileSocketLogger(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::app)
{
}

void FileSocketLogger::Write(const char* data, std::size_t length)
{
    if (!out_.is_open())
        return;
    out_.write(data, static_cast<std::streamsize>(length));
    out_.flush();
    // A full disk must not silence the rest of the trace for good.
    out_.clear();
}

void FileSocketLogger::OnConnect(const std::string& host, int port, int timeout)
{
    std::string line = "Connect to " + host + ":" + std::to_string(port) + " (timeout: " +
                       std::to_string(timeout) + ")\r\n";
    Write(line.data(), line.size());
}

void FileSocketLogger::OnDisconnect()
{
    static constexpr char line[] = "Explicit disconnect\r\n";
    Write(line, sizeof line - 1);
}

void FileSocketLogger::OnReceive(const char* data, std::size_t length)
{
    std::string line = ">";
    line.append(data, length);
    Write(line.data(), line.size());
}

void FileSocketLogger::OnSend(const char* data, std::size_t length)
{
    Write(data, length);
}

void FileSocketLogger::OnError(int code)
{
    std::string line = "Error code: " + std::to_string(code) + "\r\n";
    Write(line.data(), line.size());
}

} // namespace Utility
