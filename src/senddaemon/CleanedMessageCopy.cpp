#include "senddaemon/CleanedMessageCopy.h"

#include "mime/MimeHeader.h"

namespace SendDaemon {

std::filesystem::path CleanedCopyPath(const std::filesystem::path& message)
{
    std::filesystem::path copy = message;
    copy += ".clean";
    return copy;
}

bool WriteCleanedCopy(const std::filesystem::path& message, const std::filesystem::path& copy,
                      std::span<const std::string_view> keptNames,
                      std::span<const std::pair<std::string_view, std::string>> added)
{
    CMimeHeader original;
    if (!original.LoadFromFile(message))
        return false;
    CMimeHeader cleaned;
    for (std::string_view name : keptNames) {
        if (cleaned.HasField(name))
            continue; // a name listed twice
        for (auto field = original.Find(name); field != original.end();
             field = original.FindNext(name, field)) {
            if (!field->value.empty()) {
                cleaned.AppendStoredField(*field);
                break;
            }
        }
    }
    for (const auto& [name, value] : added) {
        // Made safe on the way in: a value from the settings can never start a header line.
        if (!value.empty() && !cleaned.SetValue(name, value))
            return false;
    }
    // The copy is scratch for one attempt and is replaced whole by the next one: a kill -9 while
    // it is written leaves a ".clean" file beside the message, which no walker of message files
    // ("*.eml") ever takes for a message.
    return cleaned.RewriteMessageFile(message, copy);
}

} // namespace SendDaemon
