#include "clicktracking/LinkTracker.h"

#include <exception>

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
