/*
 * Reads a file through one descriptor, counting the bytes of each pass against a fixed bound.
 * ScanRest and ReadRest build on Read and turn its -1 into exceptions; a caller using Read
 * directly must ask PassedTheBound itself.
 */
#include "clicktracking/LinkFile.h"

#include "clicktracking/LinkCollection.h"

#include "utility/runtime/ZqkException.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace LinkTracker {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

} // namespace

BoundedLinkFile::BoundedLinkFile(const std::filesystem::path& path) : path_(path)
{
    descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0 || fstat(descriptor_, &status_) != 0 || !S_ISREG(status_.st_mode)) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        if (descriptor_ >= 0)
            close(descriptor_);
        ThrowZqkException(kLoadErrorText, 0);
    }
    if (std::uint64_t(status_.st_size) > kLargestLinkFile) {
        close(descriptor_);
        ThrowTooLarge();
    }
}

BoundedLinkFile::~BoundedLinkFile()
{
    close(descriptor_);
}

ssize_t BoundedLinkFile::Read(char* buffer, std::size_t size)
{
    // Passing the bound is final: Rewind does not clear this flag.
    if (passedTheBound_)
        return -1;
    ssize_t count;
    do
        count = ::read(descriptor_, buffer, size);
    while (count < 0 && errno == EINTR);
    if (count > 0) {
        read_ += static_cast<std::size_t>(count);
        // Exactly the bound is still accepted. This catches a file that grew after the size check
        // at opening.
        if (read_ > kLargestLinkFile) {
            passedTheBound_ = true;
            return -1;
        }
    }
    return count;
}

void BoundedLinkFile::Rewind()
{
    if (lseek(descriptor_, 0, SEEK_SET) != 0)
        ThrowZqkException(kLoadErrorText, 0);
    // Each pass gets the full bound again, so a second reading is not charged for the first.
    read_ = 0;
}

bool BoundedLinkFile::ScanRest(const std::function<bool(std::string_view piece)>& consume)
{
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t count = Read(buffer.data(), buffer.size());
        // Passing the bound also reads as -1, so it is told apart before the general error.
        if (count < 0 && PassedTheBound())
            ThrowTooLarge();
        if (count < 0)
            ThrowZqkException(kLoadErrorText, 0);
        if (count == 0)
            return true;
        if (!consume(std::string_view(buffer.data(), static_cast<std::size_t>(count))))
            return false;
    }
}

std::string BoundedLinkFile::ReadRest()
{
    std::string bytes;
    ScanRest([&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

void BoundedLinkFile::ThrowTooLarge() const
{
    // The shift turns bytes into whole megabytes: 64u << 20 is shown as 64.
    ThrowZqkException(std::string(kLoadErrorText) + ": \"" + path_.string() + "\" is larger than " +
                          std::to_string(kLargestLinkFile >> 20) + " MB.",
                      0);
}

} // namespace LinkTracker
