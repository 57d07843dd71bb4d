// "LinkTracker.dat" opened for reading within its size bound: one open file from its status to
// its last byte, so that the identity taken and the bytes read are of the same version, and never
// more than kLargestLinkFile bytes read, however the file grows meanwhile.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace LinkTracker {

class BoundedLinkFile {
public:
    // Throws kLoadErrorText when the file cannot be opened or is no regular file, and the
    // too-large text (naming the file and the bound) when it is larger than the bound.
    explicit BoundedLinkFile(const std::filesystem::path& path);
    ~BoundedLinkFile();
    BoundedLinkFile(const BoundedLinkFile&) = delete;
    BoundedLinkFile& operator=(const BoundedLinkFile&) = delete;

    const struct stat& Status() const { return status_; }

    // Up to `size` bytes more; 0 at the end, -1 on an error or once the bound is passed
    // (PassedTheBound then says which).
    ssize_t Read(char* buffer, std::size_t size);
    bool PassedTheBound() const { return passedTheBound_; }
    // Back to the first byte.
    void Rewind();

    // Hands the bytes from here to the end to `consume`, piece by piece, until it returns false;
    // false then. Throws kLoadErrorText on an error, the too-large text past the bound.
    bool ScanRest(const std::function<bool(std::string_view piece)>& consume);
    // The bytes from here to the end; throws as ScanRest.
    std::string ReadRest();
    // The too-large text, thrown: for a reader that stopped at an error and PassedTheBound.
    [[noreturn]] void ThrowTooLarge() const;

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    struct stat status_ {};
    std::size_t read_ = 0;
    bool passedTheBound_ = false;
};

} // namespace LinkTracker
