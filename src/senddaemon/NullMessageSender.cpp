#include "senddaemon/NullMessageSender.h"

#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/MessageFiles.h"
#include "senddaemon/SenderLog.h"
#include "utility/runtime/LastError.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace SendDaemon {

namespace {

// Every message takes this long, so that a save-to-folder account paces like a slow server.
constexpr auto kSendPause = std::chrono::milliseconds(300);

bool SaveToTargetFolder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        // Made by the user, not by us: a mistyped folder must not fill a new one unseen.
        SetLastErrorMessage("The target folder \"%s\" does not exist.", folder.c_str());
        return false;
    }
    std::filesystem::path copy;
    return CopyMessageToFolder(file, folder, copy);
}

} // namespace

CNullMessageSender::~CNullMessageSender()
{
    StopThread();
}

bool CNullMessageSender::SendMessage(CConfiguration& configuration, const std::string&,
                                     const std::string&, const std::string& file)
{
    LogInfo(FormatSenderText("*** Sending message: %s using null message sender.", file.c_str()));
    std::string folder = ReadText(configuration, Keys::TargetFolder);
    bool result = true;
    if (!folder.empty()) {
        result = SaveToTargetFolder(file, folder);
        if (result)
            LogInfo(FormatSenderText("*** Message saved to %s.", folder.c_str()));
    }
    std::this_thread::sleep_for(kSendPause);
    return result;
}

} // namespace SendDaemon
