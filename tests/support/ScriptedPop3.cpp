/*
 * Makes a script for ScriptedServer that answers POP3 commands line by line from a table. The
 * returned function owns its table and stall command, so it may outlive the caller's copies.
 */
#include "support/ScriptedPop3.h"

#include <utility>

namespace testsupport {

ScriptedServer::Script Pop3Script(std::map<std::string, std::string> answers,
                                  std::string stallAfter)
{
    return [answers = std::move(answers),
            stallAfter = std::move(stallAfter)](ScriptedServer::Peer& peer) {
        peer.Write("+OK ready\r\n");
        // An empty line from the client still carries its line end, so "" here means that the
        // connection gave nothing more.
        for (std::string line; !(line = peer.ReadLine()).empty();) {
            const std::string command = line.substr(0, line.find_first_of("\r\n"));
            if (command == "QUIT") {
                peer.Write("+OK bye\r\n");
                return;
            }
            // The table comes before the built-in login answers, so a test can refuse a login with
            // its own entry for "PASS x". QUIT is handled earlier and never reaches the table.
            if (auto found = answers.find(command); found != answers.end())
                peer.Write(found->second);
            else if (command.starts_with("USER ") || command.starts_with("PASS "))
                peer.Write("+OK\r\n");
            else
                peer.Write("-ERR unknown command\r\n");
            if (!stallAfter.empty() && command == stallAfter) {
                peer.Stall();
                return;
            }
        }
    };
}

} // namespace testsupport
