// A 64-bit count that every process of the program shares through a small file it maps: reading
// and moving it cost no system call once it is mapped. The count is a hint that something changed,
// never data: a kill -9 while the file is made leaves it empty or short, and the next opener grows
// it to its length (count zero); a kill at any other moment leaves the last count stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

class SharedCounterFile {
public:
    // Maps the count of that file, making the file (count zero) when it does not exist; null when
    // it cannot be made or mapped.
    static std::unique_ptr<SharedCounterFile> Map(const std::filesystem::path& path);

    ~SharedCounterFile();
    SharedCounterFile(const SharedCounterFile&) = delete;
    SharedCounterFile& operator=(const SharedCounterFile&) = delete;

    std::uint64_t Load() const;
    void Store(std::uint64_t value);
    void Increment();

private:
    explicit SharedCounterFile(std::uint64_t* shared);

    std::uint64_t* shared_;
};
