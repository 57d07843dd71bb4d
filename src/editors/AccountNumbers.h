// The numbers a mail account's boxes take, and so the numbers an account brought from elsewhere
// (an older program's lists) may hold.
#pragma once

#include "editors/SendDaemonAccountEditor.h"
#include "utility/text/NumberRange.h"

#include <limits>

// The ports a server may listen on: any other number can only fail when the account is used.
inline constexpr NumberRange kPortNumbers{1, 65535};
inline constexpr NumberRange kConnectionCounts{1, SendDaemonAccountEditor::maxConnectionsLimit};
inline constexpr NumberRange kMessagesPerConnection{1, std::numeric_limits<int>::max()};

// What an account holds until it is told otherwise.
inline constexpr int kDefaultSmtpPort = 25;
inline constexpr int kDefaultConnections = 10;
inline constexpr int kDefaultMessagesPerConnection = 999;
