// The failure of a file operation: what went wrong in the terms callers act on (the cause), the
// system error behind it and the file's name.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

class FileException : public std::runtime_error {
public:
    enum class Cause {
        none,
        genericError,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation, // another holder's sharing mode refuses this opening
        lockViolation,
        diskFull,
        endOfFile,
    };

    FileException(Cause cause, int osError, std::filesystem::path fileName);

    // The cause that an errno value stands for.
    static Cause CauseFromErrno(int error);
    static FileException FromErrno(int error, const std::filesystem::path& fileName);

    Cause GetCause() const { return cause_; }
    int GetOsError() const { return osError_; } // errno, -1 when none
    const std::filesystem::path& GetFileName() const { return fileName_; }

private:
    Cause cause_;
    int osError_;
    std::filesystem::path fileName_;
};
