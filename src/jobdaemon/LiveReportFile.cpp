// The snapshots file "LiveReport.snapshots": a Boost serialization text archive of one object, the
// list of snapshots stored as a vector (count, item version, then each snapshot). A snapshot holds
// job id, name, total, sent, failed, will retry and the active flag; from class version 1 the
// list GUIDs (a StringList), from class version 2 the subject. Files of every class version read;
// the fields a file lacks stay empty.
#include "jobdaemon/LiveReport.h"

#include "utility/files/FileOperations.h"
#include "utility/files/ReplaceFile.h"
#include "utility/log/DebugTrace.h"
#include "utility/log/Log.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <cstring>
#include <fstream>
#include <sstream>

BOOST_CLASS_VERSION(JobDaemon::LiveReport::JobSnapshot, 2)

namespace JobDaemon {

template <typename Archive>
void LiveReport::JobSnapshot::serialize(Archive& archive, unsigned version)
{
    archive& jobId_;
    archive& name_;
    archive& total_;
    archive& sent_;
    archive& failed_;
    archive& willRetry_;
    archive& active_;
    if (version >= 1)
        archive& mailingLists_;
    if (version >= 2)
        archive& subject_;
}

namespace {

void TraceLine(const char* text)
{
    DebugTraceLocation();
    DebugTrace("%s", text);
}

// Raises what the archive raises for a damaged text.
LiveReport::Snapshots ReadSnapshots(std::istream& input)
{
    boost::archive::text_iarchive archive(input);
    LiveReport::Snapshots snapshots;
    archive >> boost::serialization::make_nvp("mySnapshots", snapshots);
    return snapshots;
}

} // namespace

bool LiveReport::LoadSnapshotsFromFile(const std::filesystem::path& path)
{
    TraceLine("LiveReport.LoadSnapshotsFromFile\n");
    WaitForInitializeThread();
    Snapshots loaded;
    try {
        std::ifstream input(path, std::ios::binary);
        if (!input)
            throw std::runtime_error(std::strerror(errno));
        loaded = ReadSnapshots(input);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Warning,
                 "The job report \"%s\" was not read (%s); it is collected anew.", path.c_str(),
                 error.what());
        RetryDeleteFile(path);
        TraceLine("LiveReport.LoadSnapshotsFromFile returns FALSE\n");
        return false;
    }
    RetryDeleteFile(path);
    {
        std::lock_guard lock(listMutex_);
        snapshots_ = loaded;
    }
    CollectStarted();
    for (const JobSnapshot& snapshot : loaded)
        SnapshotCollected(snapshot);
    CollectFinished();
    TraceLine("LiveReport.LoadSnapshotsFromFile returns TRUE\n");
    return true;
}

// The file is replaced whole (temporary file, sync, rename): a kill -9 leaves the previous file
// or the new one, never a part, and a failed write leaves no file at all.
void LiveReport::SaveSnapshotsToFile(const std::filesystem::path& path)
{
    TraceLine("LiveReport.SaveSnapshotsToFile\n");
    try {
        std::ostringstream text;
        {
            boost::archive::text_oarchive archive(text);
            const Snapshots snapshots = GetSnapshots();
            archive << boost::serialization::make_nvp("mySnapshots", snapshots);
        }
        if (int error = ReplaceFileContents(path, text.str()); error != 0)
            throw std::runtime_error(std::strerror(error));
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Warning, "The job report could not be saved to \"%s\": %s", path.c_str(),
                 error.what());
        RetryDeleteFile(path);
        TraceLine("LiveReport.SaveSnapshotsToFile exception\n");
        return;
    }
    TraceLine("LiveReport.SaveSnapshotsToFile returns\n");
}

} // namespace JobDaemon
