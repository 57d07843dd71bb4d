// File objects whose opening waits for another holder under the retry policy: CRetryFile for raw
// bytes, CRetryStdioFile for lines and text. Everything but the opening is the file class's own.
#pragma once

#include "utility/files/FileException.h"
#include "utility/files/PosixFile.h"
#include "utility/files/RetryPolicy.h"
#include "utility/files/StdioFile.h"

#include <filesystem>
#include <thread>

// Adds the retrying Open to a file class.
template <typename File> class RetryMixin : public File {
public:
    // Tries up to 5 times. After a sharing violation or denied access it pauses 250 ms, also
    // after the last attempt, before trying again or giving up; any other failure gives up at
    // once. `error` (when given) describes the last attempt.
    bool Open(const std::filesystem::path& path, unsigned flags,
              FileException* error = nullptr) override
    {
        FileException scratch(FileException::Cause::none, -1, path);
        FileException& failure = error ? *error : scratch;
        for (int attempt = 1; attempt <= fileRetryAttempts; ++attempt) {
            if (File::Open(path, flags, &failure))
                return true;
            if (!IsSharingOrAccessError(failure.GetOsError()))
                return false;
            std::this_thread::sleep_for(fileRetryPause);
        }
        return false;
    }

protected:
    // Opens through the retrying Open; throws FileException of the last attempt.
    void OpenOrThrow(const std::filesystem::path& path, unsigned flags)
    {
        FileException error(FileException::Cause::none, -1, path);
        if (!Open(path, flags, &error))
            throw error;
    }
};

class CRetryFile : public RetryMixin<PosixFile> {
public:
    CRetryFile() = default;
    CRetryFile(const std::filesystem::path& path, unsigned flags) { OpenOrThrow(path, flags); }
};

class CRetryStdioFile : public RetryMixin<StdioFile> {
public:
    CRetryStdioFile() = default;
    CRetryStdioFile(const std::filesystem::path& path, unsigned flags) { OpenOrThrow(path, flags); }
};
