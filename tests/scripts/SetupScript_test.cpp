// scripts/setup.sh while another package installation holds a lock of the package manager: the
// real script and the real apt-get, on an apt of the test's own (APT_CONFIG: its own package
// lists, dpkg folder and caches, a copy of this machine's installed packages, no sources) and a
// dpkg-query that knows no package (DPKG_ADMINDIR), so that the script asks apt-get for every
// package of its list and apt-get finds each installed already. A stand-in cmake notes that the
// script went on to the build. The test holds the lock itself, as another apt-get or dpkg does.
#include "support/ChildProcess.h"
#include "support/RecordingScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A write lock on the whole file, taken as apt and dpkg take theirs (fcntl); let go when closed.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file)
        : descriptor_(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640))
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(fcntl(descriptor_, F_SETLK, &lock), 0) << "cannot lock " << file;
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void Release()
    {
        if (descriptor_ >= 0)
            close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_;
};

// The text, to be matched as it is within a regular expression.
std::string Literally(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// "(pid 1234) holds <file>": this test's process holds the lock.
std::string HeldByThisTest(const fs::path& lock)
{
    return Literally("(pid " + std::to_string(getpid()) + ") holds " + lock.string());
}

class SetupScript : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "setup.sh runs apt-get through sudo, which drops the test's own apt";
        for (const char* folder :
             {"dpkg", "nodpkg", "lists/partial", "cache/archives/partial", "state", "apt.conf.d",
              "sources.list.d", "preferences.d", "log", "bin"})
            fs::create_directories(apt_ / folder);
        fs::copy_file("/var/lib/dpkg/status", apt_ / "dpkg/status");
        testsupport::WriteFileBytes(apt_ / "nodpkg/status", "");
        testsupport::WriteFileBytes(apt_ / "sources.list", "");
        std::string settings;
        for (const auto& [name, place] : std::vector<std::pair<std::string, std::string>>{
                 {"Dir::State::status", "dpkg/status"},
                 {"Dir::State", "state"},
                 {"Dir::State::Lists", "lists"},
                 {"Dir::Cache", "cache"},
                 {"Dir::Log", "log"},
                 {"Dir::Etc::main", "apt.conf"},
                 {"Dir::Etc::parts", "apt.conf.d"},
                 {"Dir::Etc::sourcelist", "sources.list"},
                 {"Dir::Etc::sourceparts", "sources.list.d"},
                 {"Dir::Etc::preferences", "preferences"},
                 {"Dir::Etc::preferencesparts", "preferences.d"}})
            settings += name + " \"" + (apt_ / place).string() + "\";\n";
        testsupport::WriteFileBytes(apt_ / "private.conf", settings);
        testsupport::WriteRecordingScript(apt_ / "bin/cmake", "cmake", "");
    }

    // Runs the script beside the test, waiting at most `bound` seconds for the package manager.
    std::future<int> StartSetup(int bound)
    {
        const fs::path script = fs::canonical(testsupport::FixturePath("../../scripts/setup.sh"));
        std::vector<std::string> arguments{"/usr/bin/env",
                                           "APT_CONFIG=" + (apt_ / "private.conf").string(),
                                           "DPKG_ADMINDIR=" + (apt_ / "nodpkg").string(),
                                           "PATH=" + (apt_ / "bin").string() + ":" +
                                               std::getenv("PATH"),
                                           "BUILD_DIR=" + (apt_ / "build").string(),
                                           "PACKAGE_LOCK_WAIT=" + std::to_string(bound),
                                           "/bin/bash",
                                           script.string()};
        return std::async(std::launch::async, [arguments, output = output_] {
            return testsupport::RunProgram(arguments, output);
        });
    }

    std::string Output() const
    {
        return fs::exists(output_) ? testsupport::ReadFileBytes(output_) : "";
    }

    // Whether the script said that it waits, before it ended.
    bool SaysItWaits(std::future<int>& run)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Output().find("Waiting up to ") != std::string::npos)
                return true;
            if (run.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
                return false;
        }
        return false;
    }

    bool WentOnToTheBuild() { return !testsupport::TakeRecordedCalls(apt_ / "bin").empty(); }

    const fs::path apt_ = testsupport::MakeScratchFolder("apt");
    const fs::path output_ = apt_ / "output.txt";
};

// Each lock that apt-get takes, held when the script begins: the script says what it waits for
// and how long at most, and once the lock is let go installs and builds.
TEST_F(SetupScript, WaitsForTheLockOfAnotherInstallation)
{
    for (const char* lock : {"lists/lock", "dpkg/lock-frontend", "dpkg/lock"}) {
        SCOPED_TRACE(lock);
        fs::remove(output_);
        HeldLock held(apt_ / lock);
        std::future<int> run = StartSetup(600);
        const bool waits = SaysItWaits(run);
        held.Release();
        EXPECT_EQ(run.get(), 0) << Output();
        EXPECT_TRUE(waits) << Output();
        const std::regex said("Waiting up to [0-9]+ s for another package installation to "
                              "finish: .* " +
                              HeldByThisTest(apt_ / lock) + "\\.\n");
        EXPECT_TRUE(std::regex_search(Output(), said)) << Output();
        EXPECT_TRUE(WentOnToTheBuild()) << Output();
    }
}

// A lock held past the bound: the script gives up then, saying who holds it, and builds nothing.
TEST_F(SetupScript, GivesUpAtTheBoundSayingWhoHoldsTheLock)
{
    HeldLock held(apt_ / "dpkg/lock-frontend");
    std::future<int> run = StartSetup(2);
    EXPECT_NE(run.get(), 0);
    const std::regex said("The package manager is still busy after 2 s \\(.* " +
                          HeldByThisTest(apt_ / "dpkg/lock-frontend") + "\\)");
    EXPECT_TRUE(std::regex_search(Output(), said)) << Output();
    EXPECT_FALSE(WentOnToTheBuild());
}

} // namespace
