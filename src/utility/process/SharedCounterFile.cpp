/*
 * Maps one 64-bit count from a file as shared memory and works on it with atomic operations, so
 * processes that map the same file see each other's changes. Objects come only from Map, after the
 * mapping has succeeded, so the other methods need no null check.
 */
#include "utility/process/SharedCounterFile.h"

#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kSharedCounterBytes = sizeof(std::uint64_t);

} // namespace

std::unique_ptr<SharedCounterFile> SharedCounterFile::Map(const std::filesystem::path& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    // Only ever grown, to the same length by every process, so a race between two openers is
    // harmless; the count of a new file starts at zero.
    bool sized = fstat(fd, &status) == 0 &&
                 (status.st_size >= static_cast<off_t>(kSharedCounterBytes) ||
                  ftruncate(fd, static_cast<off_t>(kSharedCounterBytes)) == 0);
    void* mapped = sized ? mmap(nullptr, kSharedCounterBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
                                fd, 0)
                         : MAP_FAILED;
    // The mapping outlives the descriptor, so none stays open for the object's life.
    close(fd);
    if (mapped == MAP_FAILED)
        return nullptr;
    return std::unique_ptr<SharedCounterFile>(
        new SharedCounterFile(static_cast<std::uint64_t*>(mapped)));
}

SharedCounterFile::SharedCounterFile(std::uint64_t* shared) : shared_(shared) {}

SharedCounterFile::~SharedCounterFile()
{
    munmap(shared_, kSharedCounterBytes);
}

std::uint64_t SharedCounterFile::Load() const
{
    return std::atomic_ref<std::uint64_t>(*shared_).load();
}

void SharedCounterFile::Store(std::uint64_t value)
{
    std::atomic_ref<std::uint64_t>(*shared_).store(value);
}

void SharedCounterFile::Increment()
{
    // One atomic step: two processes that each increment a count of 5 leave 7, where a Load
    // followed by a Store could lose one.
    std::atomic_ref<std::uint64_t>(*shared_).fetch_add(1);
}
