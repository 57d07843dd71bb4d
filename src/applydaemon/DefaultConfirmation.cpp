/*
 * Keeps the confirmation text as a file in the data folder and loads it into a rule's reply
 * template. Installing writes the file only when the name is free, while each load reads and
 * parses it anew, so a user's edit shows in the next reply that is set. Errors travel as
 * exceptions up to CallEx in the two functions that return bool.
 */
#include "applydaemon/DefaultConfirmation.h"

#include "utility/files/DataFolder.h"
#include "utility/files/PathText.h"
#include "utility/files/ReplaceFile.h"
#include "utility/files/TextFile.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <string>
#include <system_error>

namespace ApplyDaemon {

namespace {

std::string ToCrLf(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 32);
    // Dropping each CR and adding one before each LF keeps "a\r\n" from becoming "a\r\r\n".
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        if (c != '\r')
            result += c;
    }
    return result;
}

} // namespace

std::filesystem::path GetDefaultConfirmationPath()
{
    return CombinePath(GetDataFolder(), kDefaultConfirmationFileName);
}

CMessage LoadDefaultConfirmation()
{
    std::filesystem::path path = GetDefaultConfirmationPath();
    std::error_code error;
    std::string text = std::filesystem::exists(path, error) ? LoadStringFromFile(path) : "";
    CMessage message;
    message.Parse(text);
    return message;
}

bool SetDefaultConfirmationMessage(CMessageTemplate& reply)
{
    return CallEx("SetDefaultConfirmationMessage", [&] {
        // Loading finishes before SetMessage runs, so a file that fails to parse leaves the reply
        // untouched.
        reply.SetMessage(LoadDefaultConfirmation());
        reply.Save();
    });
}

// The file appears whole or not at all (written aside, synced, renamed): a kill -9 leaves no
// file, and the next start writes it again, or the complete file.
bool InstallDefaultConfirmation()
{
    return CallEx("InstallDefaultConfirmation", [] {
        std::filesystem::path path = GetDefaultConfirmationPath();
        std::error_code error;
        // symlink_status does not follow links, so even a link with no target counts as present
        // and is not replaced.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            return;
        if (int failure = ReplaceFileContents(path, ToCrLf(GetShippedDefaultConfirmation())))
            ThrowZqkException("Error saving file \"" + path.string() +
                              "\": " + SystemErrorText(failure));
    });
}

} // namespace ApplyDaemon
