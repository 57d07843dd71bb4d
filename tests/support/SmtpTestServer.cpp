/*
 * Runs a Python SMTP server as a child process and reads back what it recorded. The two sides meet
 * in a scratch folder: the configuration and certificates must be there before the child starts,
 * and its port file tells that it is up. After that, faults go in as a file, while messages and
 * commands come out of files that are read afresh on each call. Nothing is cached here, so a later
 * call can return more than an earlier one.
 */
#include "support/SmtpTestServer.h"

#include "support/TestSupport.h"

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// Debian's interpreter, where python3-aiosmtpd is installed (not whatever python3 PATH finds).
constexpr const char* python = "/usr/bin/python3";
constexpr auto startLimit = std::chrono::seconds(30);

std::string JsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Builds the configuration as one JSON object. The TLS keys come first and end in a comma, which
// fits because the login always follows; without startTls they are left out altogether.
std::string ConfigJson(const SmtpServerOptions& options, const TestCertificates& certificates)
{
    std::ostringstream json;
    json << "{";
    if (options.startTls)
        json << "\"tls_cert\": " << JsonText(certificates.certificateFile) << ", \"tls_key\": "
             << JsonText(certificates.keyFile) << ", ";
    json << "\"login\": " << JsonText(options.login) << ", \"password\": " << JsonText(options.password)
         << ", \"require_tls_for_auth\": " << (options.requireTlsForAuth ? "true" : "false")
         << ", \"host\": " << JsonText(options.host) << ", \"port\": " << options.port << ", \"mechanisms\": [";
    // The separator goes before every entry but the first, so an empty list gives "[]".
    for (std::size_t i = 0; i < options.mechanisms.size(); ++i)
        json << (i ? ", " : "") << JsonText(options.mechanisms[i]);
    json << "]}";
    return json.str();
}

// A file that does not exist yet gives an empty list, since the stream fails to open and the loop
// ends at once.
std::vector<std::string> FileLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Writes through a temporary name, so the server never reads half a file.
void WriteWhole(const std::filesystem::path& path, const std::string& text)
{
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in a single step.
    auto temporary = path;
    temporary += ".tmp";
    WriteFileBytes(temporary, text);
    std::filesystem::rename(temporary, path);
}

} // namespace

std::unique_ptr<SmtpTestServer> SmtpTestServer::StartTrusted(SmtpServerOptions options)
{
    auto server = std::make_unique<SmtpTestServer>(std::move(options));
    // The CA file is made while the server is constructed, so the variable can be set only now. It
    // replaces any earlier value for the whole process and stays set after the server is gone.
    setenv("SSL_CERT_FILE", server->Certificates().caFile.c_str(), 1);
    return server;
}

std::string SmtpTestServer::MissingReason()
{
    // The probe starts a Python process, so its answer is kept: it runs on the first call, and
    // later calls in the same process return the same text.
    static const std::string reason = [] {
        if (access(python, X_OK) != 0)
            return std::string(python) + " is missing (install python3-aiosmtpd)";
        auto log = MakeScratchFolder("smtp-probe") / "probe.log";
        // Importing the module with the very interpreter that will run the server shows whether
        // that one can find it.
        if (RunProgram({python, "-c", "import aiosmtpd"}, log) != 0)
            return std::string("python3-aiosmtpd is not installed");
        if (access("/usr/bin/openssl", X_OK) != 0)
            return std::string("/usr/bin/openssl is missing (install openssl)");
        return std::string();
    }();
    return reason;
}

SmtpTestServer::SmtpTestServer(SmtpServerOptions options) : folder_(MakeScratchFolder("smtp-server"))
{
    // Certificates passed in the options let several servers share one CA; otherwise a new set is
    // made inside this server's own folder.
    certificates_ = options.certificates ? *options.certificates : MakeTestCertificates(folder_ / "certificates");
    WriteFileBytes(folder_ / "config.json", ConfigJson(options, certificates_));
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{python, PURSUIVO_SMTP_TEST_SERVER, folder_.string()}, folder_ / "server.log");
    auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (!std::filesystem::exists(folder_ / "port")) {
        // Both an early exit of the child and the time limit end the wait, and the server's log
        // becomes part of the error text.
        if (!process_->Running() || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the SMTP test server did not start: " + ReadFileBytes(folder_ / "server.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    port_ = std::stoi(ReadFileBytes(folder_ / "port"));
}

SmtpTestServer::~SmtpTestServer() = default;

void SmtpTestServer::SetFaults(const std::string& json)
{
    WriteWhole(folder_ / "faults.json", json);
}

std::vector<ReceivedSmtpMessage> SmtpTestServer::Messages() const
{
    std::vector<ReceivedSmtpMessage> messages;
    // Messages are numbered from 1 without gaps, so the first missing envelope ends the list. The
    // envelope is looked for rather than the content, because it appears last: where it exists,
    // the .eml file is whole.
    for (int number = 1;; ++number) {
        auto base = folder_ / "messages" / std::to_string(number);
        if (!std::filesystem::exists(base.string() + ".envelope"))
            return messages;
        ReceivedSmtpMessage message;
        for (const std::string& line : FileLines(base.string() + ".envelope")) {
            // The key ends at the first space and the rest is the value, spaces included: "TLS
            // yes" gives "TLS" and "yes". A line without a space is all key, with an empty value.
            std::string key = line.substr(0, line.find(' '));
            std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : std::string();
            // RCPT may occur several times and adds a recipient each time, while a repeat of
            // another key overwrites the earlier value. ARRIVED holds seconds since the clock's
            // epoch as a decimal number, so 1.5 becomes 1500 milliseconds after it.
            if (key == "MAIL")
                message.from = value;
            else if (key == "RCPT")
                message.recipients.push_back(value);
            else if (key == "TLS")
                message.tls = value == "yes";
            else if (key == "LOGIN")
                message.login = value;
            else if (key == "ARRIVED")
                message.arrivedAt = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::duration<double>(std::stod(value))));
        }
        message.content = ReadFileBytes(base.string() + ".eml");
        messages.push_back(std::move(message));
    }
}

int SmtpTestServer::CountMessages() const
{
    // One directory listing: the envelope file of a message appears last, once it is whole.
    int count = 0;
    // With the error code, a folder that does not exist yet counts as 0 messages instead of
    // throwing, so a test may start polling early.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder_ / "messages", error), end;
         !error && entry != end; entry.increment(error))
        count += entry->path().extension() == ".envelope" ? 1 : 0;
    return count;
}

std::vector<std::string> SmtpTestServer::Commands() const
{
    return FileLines(folder_ / "commands.log");
}

int SmtpTestServer::CountCommands(const std::string& command) const
{
    int count = 0;
    // The connection and its space are cut off before the comparison: "3 RCPT TO" is tested as
    // "RCPT TO". The match is a prefix and minds upper and lower case.
    for (const std::string& line : Commands())
        count += line.substr(line.find(' ') + 1).starts_with(command) ? 1 : 0;
    return count;
}

int SmtpTestServer::CountConnections() const
{
    // The set keeps one entry per connection however many commands it sent: lines starting with 1,
    // 2 and 1 again give 2.
    std::set<std::string> connections;
    for (const std::string& line : Commands())
        connections.insert(line.substr(0, line.find(' ')));
    return static_cast<int>(connections.size());
}

} // namespace testsupport
