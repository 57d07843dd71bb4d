#include "clicktracking/LinkTracker.h"

#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdio.h>

namespace LinkTracker {

void CLinkTracker::SetVariables(IVariableSetter& setter) const
{
    for (int index = 0; index < links_.GetCount(); ++index)
        setter.SetVariable(links_.GetLink(index));
}

void CLinkTracker::Synchronize(IRemoteRepository& repository)
{
    for (int index = 0; index < links_.GetCount(); ++index)
        links_.SetLink(index, repository.Synchronize(links_.GetLink(index)));
}

std::filesystem::path LoadSettingUnreadableAside(CLinkTracker& tracker,
                                                 const std::filesystem::path& path)
{
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) {
        tracker.SetLinks({});
        return {};
    }
    try {
        tracker.Load(path);
        return {};
    } catch (const std::exception& failure) {
        const std::string reason = ExceptionErrorText(&failure);
        for (int number = 1; number < 1000; ++number) {
            std::filesystem::path aside = path;
            aside += ".unreadable-" + std::to_string(number);
            // RENAME_NOREPLACE: an older file kept aside is never replaced by a newer one.
            // The rename is atomic: a kill -9 before it leaves the unreadable file in place, to be
            // kept aside at the next start; after it, the next start finds no file and starts empty.
            if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
                WriteLog(LogLevel::Error, "The tracking links in \"%s\" cannot be read (%s); the "
                         "file is kept as \"%s\" and the list of links starts empty.",
                         path.c_str(), reason.c_str(), aside.c_str());
                tracker.SetLinks({});
                return aside;
            }
            if (errno != EEXIST)
                break;
        }
        WriteLog(LogLevel::Error, "The unreadable \"%s\" cannot be kept aside: %s", path.c_str(),
                 std::strerror(errno));
        throw;
    }
}

void SynchronizeAndSave(CLinkTracker& tracker, CLinkTracker::IRemoteRepository& repository,
                        const std::filesystem::path& path)
{
    try {
        tracker.Synchronize(repository);
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        tracker.Save(path);
        std::rethrow_exception(failure);
    }
    tracker.Save(path);
}

} // namespace LinkTracker
