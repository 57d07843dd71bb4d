/*
 * Keeps composed templates and jobs in two private stores until Commit copies them into the main
 * ones. Requests look for a job in the private store first and bring it over from the main store
 * when needed, so additions always land in the private copy. The folder and both stores are opened
 * together and dropped together; after a failed reopen all three are empty, and requests that need
 * a private store throw until a Renew (true) succeeds.
 */
#include "deliverydaemon/MessengerTransaction.h"

#include "deliverydaemon/DeleteFolderWithRetry.h"

#include "utility/files/FileStatus.h"
#include "utility/files/Folders.h"
#include "utility/files/TempFolder.h"
#include "utility/files/TempNames.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace DeliveryDaemon {

namespace {

constexpr std::chrono::seconds kFolderDeletePatience(5);

bool IsEmptyFolder(const std::filesystem::path& path)
{
    // These overloads report through the error code instead of throwing, so a path that is absent
    // or unreadable simply counts as not an empty folder.
    std::error_code error;
    return std::filesystem::is_directory(path, error) && std::filesystem::is_empty(path, error) &&
           !error;
}

// The two debug lines that say what stands where the folder should be made.
void LogFolderFailure(const std::filesystem::path& path)
{
    WriteLog(LogLevel::Debug, "MessengerTransaction: Failure - Intermediate dir exists: %s",
             DirectoryExists(path) ? "yes" : "no");
    std::string files;
    EnumFiles(
        path, "*",
        [&files](const std::filesystem::path& file) {
            if (!files.empty())
                files += ", ";
            files += file.string();
        },
        false);
    WriteLog(LogLevel::Debug, "MessengerTransaction: Failure - Files in intermediate dir: %s",
             files.c_str());
}

// A new, empty folder of the program's temporary folder.
std::filesystem::path MakeIntermediateFolder()
{
    std::filesystem::path path = CreateTempDirName(GetTempFolder());
    if (!PathExists(path) && !MakeDirEx(path)) {
        // Fetched before the checks below, whose own file calls could replace the last error.
        const std::string error = GetLastErrorMessage();
        // An empty folder at the path is all that is needed, so the failed call is forgiven when
        // one stands there.
        if (!IsEmptyFolder(path)) {
            LogFolderFailure(path);
            ThrowZqkException(error, 0);
        }
    }
    WriteLog(LogLevel::Debug, "MessengerTransaction: Created intermediate dir %s", path.c_str());
    return path;
}

} // namespace

MessengerTransaction::MessengerTransaction(IJobStore& mainJobStore,
                                           ITemplateStore& mainTemplateStore)
    : mainJobStore_(mainJobStore), mainTemplateStore_(mainTemplateStore)
{
    // If this throws, the destructor does not run, which is why OpenStores removes its own folder
    // on failure.
    OpenStores();
}

MessengerTransaction::~MessengerTransaction()
{
    try {
        Renew(false);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "MessengerTransaction: closing failed: %s", error.what());
    } catch (...) {
        WriteLog(LogLevel::Error, "MessengerTransaction: closing failed.");
    }
}

void MessengerTransaction::OpenStores()
{
    folder_ = MakeIntermediateFolder();
    try {
        templateStore_ = mainTemplateStore_.GetFactory().Open(folder_ / "messages.db3");
        // Created second because it takes the open template store. As the last step it leaves no
        // job store to reset when something here throws.
        jobStore_ = mainJobStore_.GetFactory().Create(folder_, *templateStore_);
    } catch (...) {
        // Nothing of this folder is in use yet: it goes rather than stay behind unnamed.
        templateStore_.reset();
        DeleteFolderRecursively(folder_);
        folder_.clear();
        throw;
    }
}

IJobStore& MessengerTransaction::PrivateJobStore()
{
    if (!jobStore_) // a new folder could not be made: see Renew
        ThrowZqkException(InternalErrorText(), 0);
    return *jobStore_;
}

ITemplateStore& MessengerTransaction::PrivateTemplateStore()
{
    if (!templateStore_)
        ThrowZqkException(InternalErrorText(), 0);
    return *templateStore_;
}

std::unique_ptr<IJob> MessengerTransaction::FindJob(const std::string& templateUri)
{
    IJobStore& jobs = PrivateJobStore();
    // The private store comes first so that one job gathers everything: the first reply from a
    // template copies the main job in, and the second finds that copy here instead of making
    // another.
    if (std::unique_ptr<IJob> job = jobs.FindJobByTemplateUri(templateUri))
        return job;
    std::unique_ptr<IJob> mainJob = mainJobStore_.FindJobByTemplateUri(templateUri);
    if (!mainJob)
        return nullptr;
    return jobs.CopyJob(*mainJob);
}

std::unique_ptr<IJob> MessengerTransaction::FindOrCreateJob(const std::string& templateUri)
{
    if (std::unique_ptr<IJob> job = FindJob(templateUri))
        return job;
    return PrivateJobStore().CreateRegularJob(templateUri);
}

std::unique_ptr<IJob> MessengerTransaction::CreateMessageJob(const CMessage& message)
{
    // The job is made from the URI, so the template has to be stored first. No existing job is
    // looked up: the template is new with each call.
    std::string templateUri = StoreTemplate(message);
    return PrivateJobStore().CreateTemporaryJob(templateUri);
}

std::string MessengerTransaction::StoreTemplate(const CMessage& message)
{
    return PrivateTemplateStore().SaveNewTemplate(message);
}

void MessengerTransaction::Commit(const Progress& progress)
{
    // Templates go first so that no job reaches the main store ahead of the template it refers to.
    mainTemplateStore_.CopyTemplatesFrom(PrivateTemplateStore(), progress);
    mainJobStore_.MergeFrom(PrivateJobStore(), progress);
    // Reached only when both copies succeeded; an exception above skips it and so keeps the
    // private work.
    Renew(true);
}

void MessengerTransaction::Renew(bool reopen)
{
    // The null checks let Renew run again after a failed reopen: there is nothing to empty, and
    // only the opening is tried anew.
    if (templateStore_)
        templateStore_->RemoveAllTemplates();
    if (jobStore_)
        jobStore_->DeleteAll();
    if (!folder_.empty())
        DeleteFolderWithRetry(folder_, kFolderDeletePatience);
    // The job store reads its templates from the template store: it goes first.
    jobStore_.reset();
    templateStore_.reset();
    folder_.clear();
    if (reopen)
        OpenStores(); // when this fails, the transaction stays without stores

}

} // namespace DeliveryDaemon
