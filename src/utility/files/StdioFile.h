// A buffered file read and written by lines or bytes. In text mode (the default; FileMode::
// typeBinary turns it off) the file holds CR LF on disk and LF in memory: reading turns each
// CR LF into LF and writing turns each LF into CR LF; a lone CR is kept either way.
// Positions and lengths count the bytes on disk.
#pragma once

#include "utility/files/PosixFile.h"

#include <cstdio>
#include <string>
#include <string_view>

class StdioFile : public PosixFile {
public:
    StdioFile() = default;
    // Opens at once; throws FileException when the file cannot be opened.
    StdioFile(const std::filesystem::path& path, unsigned flags);
    ~StdioFile() override;

    bool Open(const std::filesystem::path& path, unsigned flags,
              FileException* error = nullptr) override;
    void Close() override;
    bool IsTextMode() const { return textMode_; }

    // The next line without its line end; false when the end of the file was reached before
    // any character.
    bool ReadString(std::string& line);
    void WriteString(std::string_view text);

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::uint64_t Seek(std::int64_t offset, SeekPosition from) override;
    std::uint64_t GetPosition() override;
    std::uint64_t GetLength() override;
    void SetLength(std::uint64_t length) override;
    // Hands the buffer to the system and writes it through to the disk.
    void Flush() override;

private:
    void FlushBuffer();
    std::FILE* stream_ = nullptr;
    bool textMode_ = true;
    char* lineBuffer_ = nullptr; // getline's buffer, reused from line to line
    std::size_t lineCapacity_ = 0;
};
