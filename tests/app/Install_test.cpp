// The install tree of the built program: the command, the program with its help pages beside it,
// the menu entry that desktop-file-validate accepts, and the program icon in the hicolor theme.
#include "support/TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// The exit code is -1 for a program that crashed, did not start or ran out of time.
struct ProcessResult {
    int exitCode;
    QString output;
};

// Errors are merged into the output, so a failed assertion can print both. The wait is at most
// 300000 ms, five minutes, and it also ends in failure when the program cannot be started.
ProcessResult RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000))
        return {-1, "did not finish: " + program};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

class InstallTree : public testing::Test {
protected:
    // Runs once before the first test of the suite; the tests share the installed tree and only
    // read it.
    static void SetUpTestSuite()
    {
        prefix_ = testsupport::MakeScratchFolder("install");
        // The prefix given here overrides the configured one, so the install lands in the scratch
        // folder.
        const ProcessResult install = RunProgram(PURSUIVO_CMAKE, {"--install", PURSUIVO_BUILD_DIR, "--prefix",
                                                        QString::fromStdString(prefix_.string())});
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    }

    static fs::path prefix_;
};

fs::path InstallTree::prefix_;

TEST_F(InstallTree, CommandStartsTheProgramThatHasItsHelpAndBrowserViewsBesideIt)
{
    const fs::path command = prefix_ / "bin" / "pursuivo";
    // This looks at the link itself, so a dangling link passes here; the canonical path below
    // needs an existing target and reports that case.
    ASSERT_TRUE(fs::is_symlink(command)) << command;
    std::error_code error;
    const fs::path program = fs::canonical(command, error);
    ASSERT_FALSE(error) << "the command points nowhere: " << error.message();
    // Both sides are resolved, as the scratch folder's own path may contain links.
    EXPECT_EQ(program, fs::canonical(prefix_ / "libexec" / "pursuivo" / "pursuivo"));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    const fs::path contents = program.parent_path() / "help" / "index.htm";
    ASSERT_TRUE(fs::is_regular_file(contents)) << contents;
    EXPECT_GT(fs::file_size(contents), 0u);
    EXPECT_TRUE(fs::is_regular_file(program.parent_path() / "libpursuivo_browserviews.so"))
        << "the message editor could not show an HTML body";
}

TEST_F(InstallTree, MenuEntryIsValidAndNamesTheProgramItsIconAndWindowClass)
{
    const fs::path entry = prefix_ / "share" / "applications" / "Pursuivo.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry)) << entry;
    const ProcessResult validate = RunProgram("desktop-file-validate", {QString::fromStdString(entry.string())});
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    // The validator can exit with 0 and still print warnings, so the output must be empty as well.
    EXPECT_EQ(validate.output.trimmed(), "") << "warnings and hints count too";
    const std::string text = ReadText(entry);
    // The line breaks on both sides make each entry match as a whole line: "TryExec=pursuivo" or
    // "Exec=pursuivo %u" would not satisfy the first.
    for (const char* line : {"\nExec=pursuivo\n", "\nIcon=pursuivo\n", "\nStartupWMClass=Pursuivo\n",
                             "\nType=Application\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(InstallTree, ProgramIconComesInTheSizesADesktopAsksFor)
{
    const fs::path hicolor = prefix_ / "share" / "icons" / "hicolor";
    const fs::path scalable = hicolor / "scalable" / "apps" / "pursuivo.svg";
    ASSERT_TRUE(fs::is_regular_file(scalable)) << scalable;
    EXPECT_NE(ReadText(scalable).find("<svg"), std::string::npos);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        // For size 16 this is 16x16/apps/pursuivo.png under the theme folder.
        const fs::path file = hicolor / (std::to_string(size) + "x" + std::to_string(size)) /
                              "apps" / "pursuivo.png";
        const QImage image(QString::fromStdString(file.string()));
        // An image that is missing or cannot be decoded is null, and the pixel read below needs a
        // real one, so the test ends here.
        ASSERT_FALSE(image.isNull()) << file << " is missing or not a picture";
        EXPECT_EQ(image.size(), QSize(size, size));
        // Only the middle pixel is sampled, (11, 11) for size 22; it must not be fully
        // transparent.
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0) << "the picture is empty";
    }
}

} // namespace
