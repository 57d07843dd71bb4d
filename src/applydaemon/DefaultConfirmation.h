// The default confirmation request: the message a new "Add Lead Rule" sends as its reply when
// the list asks subscribers to confirm. It is read from "DefaultConfirmation.eml" in the data
// folder, where the program puts its own text at start-up unless the user keeps one there; the
// user may edit or delete that file. Without it a new rule's reply is an empty message.
#pragma once

#include "datalayer/CMessageTemplate.h"

#include "mime/Message.h"

#include <filesystem>
#include <string_view>

namespace ApplyDaemon {

inline constexpr char kDefaultConfirmationFileName[] = "DefaultConfirmation.eml";

// The data folder's "DefaultConfirmation.eml".
std::filesystem::path GetDefaultConfirmationPath();

// The file's message; the empty message when there is no such file. Throws CZqkException when
// it cannot be read or parsed.
CMessage LoadDefaultConfirmation();

// Puts the message into the template and saves it; false (the reason as the last error) when
// reading, parsing or saving failed.
bool SetDefaultConfirmationMessage(CMessageTemplate& reply);

// The text the program ships, LF line ends.
std::string_view GetShippedDefaultConfirmation();

// Writes the shipped text (CR LF line ends) to the data folder unless a file of that name is
// there already; false (the reason as the last error) when it could not be written.
bool InstallDefaultConfirmation();

} // namespace ApplyDaemon
