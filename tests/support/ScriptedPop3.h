// A POP3 server played by a ScriptedServer: it takes any login and answers each command from a
// table, "-ERR" for any other, until QUIT. Given `stallAfter`, it stalls once it has answered
// that command, as a server that hangs in the middle of a message.
#pragma once

#include "support/ScriptedServer.h"

#include <map>
#include <string>

namespace testsupport {

// Commands are matched whole, without their line end ("RETR 1").
ScriptedServer::Script Pop3Script(std::map<std::string, std::string> answers,
                                  std::string stallAfter = {});

} // namespace testsupport
