#include "support/DovecotServer.h"

#include "support/LoopbackPorts.h"
#include "support/TestSupport.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr auto startLimit = std::chrono::seconds(30);

bool RunsAsRoot()
{
    return geteuid() == 0;
}

std::string UserName(uid_t uid)
{
    const passwd* user = getpwuid(uid);
    if (!user)
        throw std::runtime_error("the user " + std::to_string(uid) + " has no name");
    return user->pw_name;
}

// A folder of its own below the system's temporary folder that the server's users can pass
// through but not list.
fs::path MakeServerFolder()
{
    std::string pattern = (fs::temp_directory_path() / "pursuivo-dovecot-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for Dovecot");
    fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    return pattern;
}

// Under root the login and internal processes run as the package's users; otherwise, and for
// the mail, as one unprivileged user, with the login processes not shut in (that needs root).
std::string ProcessUsersConfig()
{
    if (RunsAsRoot())
        return "default_login_user = dovenull\ndefault_internal_user = dovecot\n";
    std::string self = UserName(geteuid());
    const group* own = getgrgid(getegid());
    if (!own)
        throw std::runtime_error("the group " + std::to_string(getegid()) + " has no name");
    return "default_login_user = " + self + "\ndefault_internal_user = " + self +
           "\ndefault_internal_group = " + own->gr_name + "\n";
}

// A loopback address of its own whose port 995 is free: "" when port 995 cannot be had.
std::string AddressWithFreePort995()
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> part(1, 254);
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string address = "127." + std::to_string(part(random)) + "." +
                              std::to_string(part(random)) + "." + std::to_string(part(random));
        if (CanListenOn(address, 995))
            return address;
    }
    return {};
}

std::string Config(const fs::path& folder, const TestCertificates& certificates, int pop3Port,
                   const std::string& pop3sHost, int pop3sPort)
{
    std::string config;
    config += "base_dir = " + (folder / "run").string() + "\n";
    config += "state_dir = " + (folder / "state").string() + "\n";
    config += "log_path = " + (folder / "dovecot.log").string() + "\n";
    config += "protocols = pop3\nlisten = 127.0.0.1\n";
    config += "ssl = yes\n";
    config += "ssl_cert = <" + certificates.certificateFile.string() + "\n";
    config += "ssl_key = <" + certificates.keyFile.string() + "\n";
    // USER and PASS must work on the plain port too: the plain account type logs in that way.
    config += "disable_plaintext_auth = no\nauth_mechanisms = plain\n";
    // Refused logins answer at once, and make the next ones no slower (no penalty tracking): the
    // tests try wrong passwords on purpose.
    config += "auth_failure_delay = 0\n";
    config += ProcessUsersConfig();
    config += "first_valid_uid = 1\n";
    config += "mail_location = maildir:~/Maildir\n";
    // One passwd-file per user: Dovecot reads a changed file at most once a second, but a new
    // file at its first lookup, so a user added a moment ago can log in at once.
    const std::string users = (folder / "users" / "%u").string();
    config += "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
              users + "\n}\n";
    config += "userdb {\n  driver = passwd-file\n  args = username_format=%u " + users + "\n}\n";
    config += "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n";
    if (!RunsAsRoot())
        config += "  chroot =\n"; // shutting a process in needs root
    config += "}\n";
    config += "service pop3-login {\n";
    if (!RunsAsRoot())
        config += "  chroot =\n";
    config += "  inet_listener pop3 {\n    port = " + std::to_string(pop3Port) + "\n  }\n";
    config += "  inet_listener pop3s {\n    address = " + pop3sHost +
              "\n    port = " + std::to_string(pop3sPort) + "\n    ssl = yes\n  }\n}\n";
    return config;
}

void WriteReadable(const fs::path& path, const std::string& bytes)
{
    // Through a new name, so the server never reads half a file.
    fs::path temporary = path;
    temporary += ".new";
    WriteFileBytes(temporary, bytes);
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read);
    fs::rename(temporary, path);
}

// The name a message keeps through the maildir's "new" and "cur": what comes before the flags.
std::string BaseName(const fs::path& file)
{
    std::string name = file.filename().string();
    return name.substr(0, name.find(':'));
}

} // namespace

std::string DovecotServer::MissingReason()
{
    if (access(kProgram, X_OK) != 0)
        return std::string(kProgram) + " is missing (install dovecot-core and dovecot-pop3d)";
    if (access("/usr/lib/dovecot/pop3", X_OK) != 0)
        return "Dovecot's POP3 server is missing (install dovecot-pop3d)";
    if (access("/usr/bin/openssl", X_OK) != 0)
        return "/usr/bin/openssl is missing (install openssl)";
    if (RunsAsRoot() && (!getpwnam("dovenull") || !getpwnam("dovecot") || !getpwnam("nobody")))
        return "the users dovenull, dovecot and nobody are missing (install dovecot-core)";
    return {};
}

DovecotServer::DovecotServer() : folder_(MakeServerFolder())
{
    try {
        Start();
    } catch (...) {
        process_.reset();
        RemoveFolder();
        throw;
    }
}

void DovecotServer::Start()
{
    if (RunsAsRoot()) {
        const passwd* nobody = getpwnam("nobody");
        mailUid_ = nobody->pw_uid;
        mailGid_ = nobody->pw_gid;
    } else {
        mailUid_ = geteuid();
        mailGid_ = getegid();
    }
    std::string addressFor995 = AddressWithFreePort995();
    std::string names = "DNS:localhost,IP:127.0.0.1";
    if (!addressFor995.empty())
        names += ",IP:" + addressFor995;
    certificates_ = MakeTestCertificates(folder_ / "certificates", names);
    fs::create_directories(folder_ / "home");
    fs::create_directories(folder_ / "users");
    // Another process may take a port between the probe and the server's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int pop3Port = FindFreeLoopbackPort();
        bool on995 = !addressFor995.empty();
        int pop3sPort = on995 ? 995 : FindFreeLoopbackPort();
        if (pop3Port != pop3sPort &&
            StartOn(pop3Port, on995 ? addressFor995 : "127.0.0.1", pop3sPort))
            return;
    }
    throw std::runtime_error("Dovecot did not start:\n" + Log());
}

DovecotServer::~DovecotServer()
{
    process_.reset();
    RemoveFolder();
}

void DovecotServer::RemoveFolder() const
{
    if (std::getenv("PURSUIVO_KEEP_TEST_DATA"))
        return;
    // The server's log process may still be closing its file for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code error;
        fs::remove_all(folder_, error);
        if (!error)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool DovecotServer::StartOn(int pop3Port, const std::string& pop3sHost, int pop3sPort)
{
    process_.reset();
    const fs::path config = folder_ / "dovecot.conf";
    WriteReadable(config, Config(folder_, certificates_, pop3Port, pop3sHost, pop3sPort));
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kProgram, "-F", "-c", config.string()}, folder_ / "dovecot.out");
    auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!process_->Running())
            return false; // gave up, most likely on a port taken meanwhile
        if (AcceptsConnections(static_cast<unsigned short>(pop3Port)) &&
            AcceptsConnections(static_cast<unsigned short>(pop3sPort), pop3sHost)) {
            pop3Port_ = pop3Port;
            pop3sHost_ = pop3sHost;
            pop3sPort_ = pop3sPort;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    process_.reset();
    return false;
}

void DovecotServer::GiveToMailUser(const fs::path& path) const
{
    if (RunsAsRoot() && chown(path.c_str(), mailUid_, mailGid_) != 0)
        throw std::runtime_error("cannot give " + path.string() + " to the mail user");
}

fs::path DovecotServer::Maildir(const std::string& user) const
{
    return folder_ / "home" / user / "Maildir";
}

void DovecotServer::AddUser(const std::string& user, const std::string& password)
{
    const fs::path home = folder_ / "home" / user;
    for (const fs::path& made : {home, Maildir(user), Maildir(user) / "new", Maildir(user) / "cur",
                                 Maildir(user) / "tmp"}) {
        fs::create_directory(made);
        GiveToMailUser(made);
    }
    WriteReadable(folder_ / "users" / user,
                  user + ":{PLAIN}" + password + ":" + std::to_string(mailUid_) + ":" +
                      std::to_string(mailGid_) + "::" + home.string() + "::\n");
}

std::string DovecotServer::Deliver(const std::string& user, const std::string& bytes)
{
    // Dovecot numbers new messages in the order of their names: the time part grows with each.
    char name[64];
    ++delivered_;
    std::snprintf(name, sizeof name, "%010d.M%06dP%d.pursuivo", 1700000000 + delivered_, delivered_,
                  static_cast<int>(getpid()));
    const fs::path temporary = Maildir(user) / "tmp" / name;
    WriteFileBytes(temporary, bytes);
    GiveToMailUser(temporary);
    fs::rename(temporary, Maildir(user) / "new" / name);
    return name;
}

std::vector<fs::path> DovecotServer::MessageFiles(const std::string& user) const
{
    // Dovecot renames a message as it sets its flags (a session marks what it retrieved as seen,
    // also after its client was killed), and a listing of a folder taken during a rename may miss
    // the message: a listing counts once the next one finds the same.
    auto list = [this, &user] {
        std::vector<fs::path> files;
        for (const char* part : {"new", "cur"}) {
            for (const auto& entry : fs::directory_iterator(Maildir(user) / part))
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return BaseName(a) < BaseName(b); });
        return files;
    };
    std::vector<fs::path> files = list();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::vector<fs::path> again = list();
        if (again == files)
            break;
        files = std::move(again);
    }
    return files;
}

void DovecotServer::Remove(const std::string& user, const std::string& name)
{
    for (const fs::path& file : MessageFiles(user)) {
        if (BaseName(file) == name) {
            fs::remove(file);
            return;
        }
    }
    throw std::runtime_error("no message " + name + " in the mailbox of " + user);
}

std::vector<std::string> DovecotServer::Messages(const std::string& user) const
{
    // A message renamed between the listing and its reading is read again under its new name.
    for (int attempt = 0;; ++attempt) {
        std::vector<std::string> messages;
        try {
            for (const fs::path& file : MessageFiles(user))
                messages.push_back(ReadFileBytes(file));
            return messages;
        } catch (const std::runtime_error&) {
            if (attempt == 100)
                throw;
        }
    }
}

std::vector<std::string> DovecotServer::MessageNames(const std::string& user) const
{
    std::vector<std::string> names;
    for (const fs::path& file : MessageFiles(user))
        names.push_back(BaseName(file));
    return names;
}

std::string DovecotServer::Log() const
{
    std::string log;
    for (const char* name : {"dovecot.out", "dovecot.log"}) {
        if (fs::exists(folder_ / name))
            log += ReadFileBytes(folder_ / name);
    }
    return log;
}

} // namespace testsupport
