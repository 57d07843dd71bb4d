// Runs the tests of one executable inside a fresh data folder of their own, so no test touches
// the user's real data and tests running in parallel never share files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "pursuivo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        return 2;
    }
    std::filesystem::path root = pattern;
    std::filesystem::path dataFolder = root / "data";
    std::filesystem::create_directories(dataFolder);
    setenv("PURSUIVO_DATA_DIR", dataFolder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

    int result = RUN_ALL_TESTS();

    if (!std::getenv("PURSUIVO_KEEP_TEST_DATA")) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return result;
}
