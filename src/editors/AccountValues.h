// One account's stored keys as the presets read and write them: integers as decimal text (no
// digits read as 0), flags as "True" / "False" (read without regard to case).
#pragma once

#include <string>
#include <string_view>

namespace SendDaemon {
class CSendDaemon;
}

class AccountValues {
public:
    AccountValues(const std::string& accountId, SendDaemon::CSendDaemon& sendDaemon)
        : accountId_(accountId), sendDaemon_(sendDaemon) {}

    // False when the store could not read the key; the reason stays as the last error.
    bool Read(std::string_view key, std::string& value) const;
    bool Read(std::string_view key, int& value) const;
    bool Read(std::string_view key, bool& value) const;
    // Throw EditorException with the store's reason, or "Unknown error".
    std::string ReadOrThrow(std::string_view key) const;
    void WriteText(std::string_view key, std::string_view value) const;
    void WriteInt(std::string_view key, int value) const;
    void WriteFlag(std::string_view key, bool value) const;

private:
    const std::string& accountId_;
    SendDaemon::CSendDaemon& sendDaemon_;
};
