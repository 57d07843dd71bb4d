// Backup and restore of a real data folder: archives of our own, of GNU tar and of a Windows zip
// restore to the same files; hostile and broken archives, and restored data whose stores do not
// reopen, leave the old data folder whole with its stores open; the engine is stopped and
// started only when it ran, with real engine threads writing into the data folder.
#include "importexport/backup/DataArchive.h"
#include "importexport/backup/DataArchiveBuilders.h"
#include "importexport/backup/DataFolderSwap.h"
#include "importexport/backup/MainLoop.h"

#include "datalayer/CMailingList.h"
#include "engine/EngineThreads.h"
#include "engine/RunFlags.h"
#include "engine/SingleInstance.h"
#include "engine/TemplateRepository.h"
#include "support/FolderTree.h"
#include "support/KilledChild.h"
#include "support/TestSupport.h"
#include "utility/process/ProcessRunner.h"
#include "utility/runtime/LastError.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::DataFolder;
using testsupport::MakeScratchFolder;
using testsupport::ReadDataFolderTree;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

using Tree = testsupport::FolderTree;

void ClearFolder(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

// A data folder with what the archives must carry, and what they must leave alone.
Tree FillDataFolder(const fs::path& folder)
{
    ClearFolder(folder);
    WriteFileBytes(folder / "Zoba.cfg", "[Service]\nPeriod=7\n");
    WriteFileBytes(folder / "LISTS.CST", std::string("lists\0\x01\xff", 8));
    WriteFileBytes(folder / ".hidden", "dot file");
    fs::create_directories(folder / "Mail" / "Outbox");
    fs::create_directories(folder / "empty");
    fs::create_directories(folder / "Listé");
    fs::create_directories(folder / "Temp");
    WriteFileBytes(folder / "Mail" / "Outbox" / "1.eml", "Subject: x\r\n\r\nbody\r\n");
    WriteFileBytes(folder / "Listé" / "ünïcödé.txt", "non-ASCII names");
    WriteFileBytes(folder / "Temp" / "scratch.tmp", "scratch");
    return ReadDataFolderTree(folder);
}

// Records the builder's calls; the stores count as open between Reload and Release.
class RecordingView : public IDataArchiveRestoreView {
public:
    std::vector<std::string> steps;
    bool storesOpen = true;
    int failReloads = 0; // reloads that throw, counted down
    bool failUpgrade = false;

    void ShowStep(const std::string& text) override { steps.push_back(text); }
    void EndStep() override { steps.push_back("end"); }
    void ReleaseDataFolder() override
    {
        steps.push_back("release");
        storesOpen = false;
    }
    void ReloadDataFolder() override
    {
        steps.push_back("reload");
        if (failReloads > 0) {
            --failReloads;
            throw std::runtime_error("the stores did not open");
        }
        storesOpen = true;
    }
    void UpgradeRestoredData() override
    {
        steps.push_back("upgrade");
        if (failUpgrade)
            throw std::runtime_error("LISTS.CST is damaged");
    }
};

class FakeMainLoop : public IMainLoop {
public:
    bool running = false;
    bool stops = true;
    bool Stop() override
    {
        running = !stops;
        return stops;
    }
    bool Start() override { return running = true; }
    bool IsRunning() override { return running; }
};

std::string CommandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

struct TarEntry {
    std::string name;
    unsigned type; // AE_IFREG, AE_IFDIR, AE_IFLNK
    std::string data; // content, or the link's target
    bool hardLink = false;
};

std::vector<TarEntry> kMinimalDataEntries()
{
    return {{"Zoba.cfg", AE_IFREG, "[Schema]\nVersion=12\n"}, {"LISTS.CST", AE_IFREG, "restored lists"}};
}

void WriteTarGz(const fs::path& path, const std::vector<TarEntry>& entries)
{
    archive* writer = archive_write_new();
    archive_write_set_format_gnutar(writer);
    archive_write_add_filter_gzip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const TarEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, 0644);
        if (item.hardLink)
            archive_entry_copy_hardlink(entry, item.data.c_str());
        else if (item.type == AE_IFLNK)
            archive_entry_copy_symlink(entry, item.data.c_str());
        if (item.type == AE_IFREG && !item.hardLink)
            archive_entry_set_size(entry, la_int64_t(item.data.size()));
        archive_write_header(writer, entry);
        if (item.type == AE_IFREG && !item.hardLink)
            archive_write_data(writer, item.data.data(), item.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// A pax tar, gzip'd, whose one file is sparse: `size` bytes declared, one byte of data stored.
void WriteSparseTarGz(const fs::path& path, la_int64_t size)
{
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const TarEntry& item : kMinimalDataEntries()) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, la_int64_t(item.data.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, item.data.data(), item.data.size());
        archive_entry_free(entry);
    }
    archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname(entry, "holes.bin");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, size);
    archive_entry_sparse_add_entry(entry, 0, 1);
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
    archive_write_data(writer, "x", 1);
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
}

void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : files) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, content.data(), unsigned(content.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

ino_t InodeOf(const fs::path& path)
{
    struct stat status{};
    stat(path.c_str(), &status);
    return status.st_ino;
}

// The replaced data of every restore is removed before the test program ends.
class ReplacedDataRemoval : public testing::Environment {
public:
    void TearDown() override { WaitForReplacedDataRemoval(); }
};
testing::Environment* const replacedDataRemoval =
    testing::AddGlobalTestEnvironment(new ReplacedDataRemoval);

const std::vector<TarEntry> kMinimalData = kMinimalDataEntries();

} // namespace

TEST(DataArchive, OurBackupRestoresTheSameFilesAndKeepsTheRunningInstancesLock)
{
    const fs::path folder = DataFolder();
    const Tree original = FillDataFolder(folder);
    ASSERT_FALSE(CreateSingleInstanceMutex("Quellan.Pursuivo.4.InstancePresent", 0));
    const std::vector<fs::path> locks(fs::directory_iterator(folder / "Locks"), {});
    ASSERT_EQ(locks.size(), 1u);
    const ino_t lockInode = InodeOf(locks.front());

    const fs::path archive = MakeScratchFolder("backup") / "Pursuivo Backup - 20261214.tgz";
    WriteFileBytes(archive, "an older archive at the same path");
    FakeMainLoop engine;
    RecordingView view;
    ASSERT_TRUE(CDataArchiveBackupBuilder::Run(folder, archive, engine, view))
        << GetLastErrorMessage();
    EXPECT_EQ(view.steps, (std::vector<std::string>{"Compressing files", "release", "reload", "end"}));
    EXPECT_FALSE(engine.running);
    // GNU tar reads it, and it holds neither Temp nor Locks nor a partial archive.
    const std::string listing = CommandOutput("tar tzf '" + archive.string() + "'");
    EXPECT_NE(listing.find("Listé/ünïcödé.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(".hidden"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Temp"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Locks"), std::string::npos) << listing;
    EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), {}), 1);

    WriteFileBytes(folder / "Zoba.cfg", "changed after the backup");
    WriteFileBytes(folder / "added.txt", "not in the backup");
    fs::remove(folder / ".hidden");
    view.steps.clear();
    ASSERT_TRUE(CDataArchiveRestoreBuilder::Run(archive, folder, engine, view))
        << GetLastErrorMessage();
    EXPECT_EQ(view.steps, (std::vector<std::string>{"Decompressing files", "release", "upgrade",
                                                    "reload", "end"}));
    EXPECT_EQ(ReadDataFolderTree(folder), original);
    EXPECT_EQ(ReadFileBytes(folder / "Temp" / "scratch.tmp"), "scratch");
    EXPECT_EQ(InodeOf(locks.front()), lockInode);
    // A backup saved into the data folder leaves itself out, as an earlier one there.
    ASSERT_TRUE(CDataArchive::CompressFolderRecursively(folder, folder / "inside.tgz"));
    ASSERT_TRUE(CDataArchive::CompressFolderRecursively(folder, folder / "inside.tgz"));
    const std::string inside = CommandOutput("tar tzf '" + (folder / "inside.tgz").string() + "'");
    EXPECT_EQ(inside.find("inside.tgz"), std::string::npos) << inside;
    fs::remove(folder / "inside.tgz");
    // Nothing is left beside the data folder once the replaced data is gone.
    WaitForReplacedDataRemoval();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("data."), std::string::npos)
            << entry.path();
}

TEST(DataArchive, ArchivesMadeElsewhereRestore)
{
    const fs::path folder = DataFolder();
    const fs::path scratch = MakeScratchFolder("elsewhere");

    // GNU tar of a folder, as a user would make one by hand.
    const fs::path source = scratch / "source";
    fs::create_directories(source / "Lists" / "1");
    WriteFileBytes(source / "Zoba.cfg", "[Schema]\nVersion=12\n");
    WriteFileBytes(source / "LISTS.CST", "tar lists");
    WriteFileBytes(source / "Lists" / "1" / "members.db3", "members");
    fs::create_symlink("Lists/1", source / "first");
    const fs::path tarArchive = scratch / "made by tar.tgz";
    ASSERT_EQ(RunProcessAndWait({"tar", "czf", tarArchive.string(), "-C", source.string(), "."}), 0);

    // A zip made on Windows: "\" separators, no folder entries, names in another case, an
    // extension in capitals.
    const fs::path zipArchive = scratch / "WINDOWS.ZIP";
    WriteZip(zipArchive, {{"zoba.cfg", "[Schema]\nVersion=11\n"},
                          {"Lists.cst", "zip lists"},
                          {"Lists\\1\\members.db3", "zip members"}});
    const Tree zipTree = {{"zoba.cfg", "[Schema]\nVersion=11\n"},
                          {"Lists.cst", "zip lists"},
                          {"Lists", "<dir>"},
                          {"Lists/1", "<dir>"},
                          {"Lists/1/members.db3", "zip members"}};

    for (const auto& [archive, expected] :
         {std::pair{tarArchive, ReadDataFolderTree(source)}, std::pair{zipArchive, zipTree}}) {
        SCOPED_TRACE(archive.filename().string());
        FillDataFolder(folder);
        FakeMainLoop engine;
        RecordingView view;
        ASSERT_TRUE(CDataArchiveRestoreBuilder::Run(archive, folder, engine, view))
            << GetLastErrorMessage();
        EXPECT_EQ(ReadDataFolderTree(folder), expected);
    }
}

TEST(DataArchive, HostileOrBrokenArchivesLeaveTheDataFolderWhole)
{
    const fs::path folder = DataFolder();
    const fs::path scratch = MakeScratchFolder("hostile");
    const fs::path outside = scratch / "outside";
    fs::create_directories(outside);

    auto withData = [](std::vector<TarEntry> entries) {
        entries.insert(entries.begin(), kMinimalData.begin(), kMinimalData.end());
        return entries;
    };
    struct Case {
        const char* name;
        std::vector<TarEntry> entries;
        const char* reason; // a part of the last error
    };
    const std::vector<Case> cases = {
        {"dot-dot", withData({{"../escaped.txt", AE_IFREG, "x"}}), "leads out"},
        {"dot-dot inside", withData({{"Lists/../../escaped.txt", AE_IFREG, "x"}}), "leads out"},
        {"absolute", withData({{(outside / "abs.txt").string(), AE_IFREG, "x"}}), "absolute"},
        {"link out", withData({{"out", AE_IFLNK, outside.string()}, {"out/x.txt", AE_IFREG, "x"}}),
         "points out"},
        {"link up", withData({{"up", AE_IFLNK, "../.."}, {"up/x.txt", AE_IFREG, "x"}}),
         "points out"},
        {"hard link out", withData({{"hard", AE_IFREG, "../../etc/passwd", true}}), "leads out"},
        {"no lists", {{"Zoba.cfg", AE_IFREG, "x"}, {"other.txt", AE_IFREG, "x"}}, "LISTS.CST"},
    };
    const Tree original = FillDataFolder(folder);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path archive = scratch / (std::string(test.name) + ".tgz");
        WriteTarGz(archive, test.entries);
        FakeMainLoop engine;
        engine.running = true;
        RecordingView view;
        EXPECT_FALSE(CDataArchiveRestoreBuilder::Run(archive, folder, engine, view));
        EXPECT_NE(GetLastErrorMessage().find(test.reason), std::string::npos)
            << GetLastErrorMessage();
        EXPECT_EQ(ReadDataFolderTree(folder), original);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_TRUE(view.storesOpen);
        EXPECT_TRUE(engine.running);
    }

    // A truncated archive of a file that does not compress fails in the middle of the data.
    std::string noise(512 * 1024, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    const fs::path truncated = scratch / "truncated.tgz";
    WriteTarGz(truncated, withData({{"big.bin", AE_IFREG, noise}}));
    fs::resize_file(truncated, fs::file_size(truncated) / 2);
    const fs::path zipOut = scratch / "zip out.zip";
    WriteZip(zipOut, {{"Zoba.cfg", "x"}, {"LISTS.CST", "x"}, {"..\\..\\escaped.txt", "x"}});
    for (const fs::path& archive : {truncated, zipOut}) {
        SCOPED_TRACE(archive.filename().string());
        FakeMainLoop engine;
        RecordingView view;
        EXPECT_FALSE(CDataArchiveRestoreBuilder::Run(archive, folder, engine, view));
        EXPECT_EQ(ReadDataFolderTree(folder), original);
        EXPECT_TRUE(view.storesOpen);
        EXPECT_FALSE(fs::exists(scratch.parent_path() / "escaped.txt"));
    }
}

// `count` times "a/".
std::string FolderChain(int count)
{
    std::string chain;
    for (int level = 0; level < count; ++level)
        chain += "a/";
    return chain;
}

// Names of 31 parts each, as deep as an archive may go: thousands of folders that no entry lists.
std::vector<TarEntry> DeepImpliedFolderEntries()
{
    std::vector<TarEntry> entries = kMinimalData;
    for (int name = 0; name < 200; ++name)
        entries.push_back(
            {"deep" + std::to_string(name) + "/" + FolderChain(29) + "file", AE_IFREG, ""});
    return entries;
}

// The data folder's two files, then `count` empty files named by their number.
void WriteManyEntriesTarGz(const fs::path& path, int count)
{
    archive* writer = archive_write_new();
    archive_write_set_format_gnutar(writer);
    archive_write_add_filter_gzip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    archive_entry* entry = archive_entry_new();
    for (int index = -2; index < count; ++index) {
        const TarEntry* data = index < 0 ? &kMinimalData[std::size_t(index + 2)] : nullptr;
        archive_entry_clear(entry);
        archive_entry_copy_pathname(entry, data ? data->name.c_str() : std::to_string(index).c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, data ? la_int64_t(data->data.size()) : 0);
        archive_write_header(writer, entry);
        if (data)
            archive_write_data(writer, data->data.data(), data->data.size());
    }
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
}

// Archives that unpack to far more than they hold: each is refused with the cause named once
// the bound is reached (the entry named is the one at the bound, not the archive's last), and
// the data folder stays as it was.
TEST(DataArchive, ArchivesThatWouldFloodTheDiskAreRefused)
{
    const fs::path folder = DataFolder();
    const fs::path scratch = MakeScratchFolder("flood");
    const std::string zeros(24u << 20, '\0'); // over the smallest budget, compresses to little
    std::vector<TarEntry> zeroTar = kMinimalData;
    zeroTar.push_back({"Lists/zeros.bin", AE_IFREG, zeros});
    WriteTarGz(scratch / "zeros.tgz", zeroTar);
    WriteZip(scratch / "zeros.zip", {{"Zoba.cfg", "x"}, {"LISTS.CST", "x"}, {"zeros.bin", zeros}});
    WriteSparseTarGz(scratch / "sparse.tgz", la_int64_t(1) << 40);
    WriteTarGz(scratch / "deep folders.tgz", DeepImpliedFolderEntries());
    const std::string deeper = "deeper/" + FolderChain(400) + "file"; // 811 bytes
    std::vector<TarEntry> deeperTar = kMinimalData;
    deeperTar.push_back({deeper, AE_IFREG, ""});
    WriteTarGz(scratch / "deeper.tgz", deeperTar);
    WriteZip(scratch / "deeper.zip", {{"Zoba.cfg", "x"}, {"LISTS.CST", "x"}, {deeper, ""}});
    std::vector<TarEntry> longTar = kMinimalData;
    longTar.push_back({std::string(20, 'b') + "/" + std::string(1010, 'n'), AE_IFREG, ""});
    WriteTarGz(scratch / "long name.tgz", longTar);
    WriteManyEntriesTarGz(scratch / "million entries.tgz", 1'000'000);

    struct Case {
        const char* archive;
        std::uintmax_t largestArchive;
        const char* reason; // a part of the last error
    };
    const Case cases[] = {
        {"zeros.tgz", 1u << 20,
         "The archive unpacks to more than 16 MB (at \"Lists/zeros.bin\"), more than 100 times "
         "the archive's size"},
        {"zeros.zip", 1u << 20, "The archive unpacks to more than 16 MB (at \"zeros.bin\")"},
        {"sparse.tgz", 1u << 20, "The archive entry \"holes.bin\" is a sparse file"},
        // 16 MB is 4,096 blocks of 4 KB: the two data files take two, the first 136 chains of 30
        // folders 4,080, and the next crosses the bound.
        {"deep folders.tgz", 16384, "The archive unpacks to more than 16 MB (at \"deep136/a/a/"},
        // Refused before any of its folders is made.
        {"deeper.tgz", 4096, "The archive entry \"deeper/a/a/a/"},
        {"deeper.tgz", 4096, "...\" lies more than 32 folders deep, which no data folder does."},
        {"deeper.zip", 8192, "lies more than 32 folders deep"},
        {"long name.tgz", 4096, "nnnn...\" has a name longer than 1024 bytes"},
        // The two data files and 99,998 numbered ones make 100,000 entries.
        {"million entries.tgz", 8u << 20,
         "The archive makes more than 100,000 files and folders (at \"99998\"), more than a "
         "data folder's backup of this size holds; nothing was restored."},
    };
    const Tree original = FillDataFolder(folder);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.archive);
        ASSERT_LT(fs::file_size(scratch / test.archive), test.largestArchive);
        FakeMainLoop engine;
        engine.running = true;
        RecordingView view;
        EXPECT_FALSE(CDataArchiveRestoreBuilder::Run(scratch / test.archive, folder, engine, view));
        EXPECT_NE(GetLastErrorMessage().find(test.reason), std::string::npos)
            << GetLastErrorMessage();
        EXPECT_EQ(ReadDataFolderTree(folder), original);
        EXPECT_TRUE(view.storesOpen);
        EXPECT_TRUE(engine.running);
        EXPECT_FALSE(fs::exists(scratch.parent_path() / "escaped.txt"));
    }
}

// A restore whose data cannot be upgraded or reopened puts the old data back, and the engine
// runs on with it.
TEST(DataArchive, ARestoreThatCannotStopTheEngineUpgradeOrReopenLeavesTheOldData)
{
    const fs::path folder = DataFolder();
    const fs::path archive = MakeScratchFolder("reopen") / "other.tgz";
    WriteTarGz(archive, kMinimalData);
    const Tree original = FillDataFolder(folder);
    for (const bool upgradeFails : {false, true}) {
        SCOPED_TRACE(upgradeFails ? "the upgrade fails" : "the stores do not reopen");
        FakeMainLoop engine;
        engine.running = true;
        RecordingView view;
        view.failReloads = upgradeFails ? 0 : 1;
        view.failUpgrade = upgradeFails;
        EXPECT_FALSE(CDataArchiveRestoreBuilder::Run(archive, folder, engine, view));
        EXPECT_NE(GetLastErrorMessage().find(upgradeFails ? "LISTS.CST is damaged"
                                                          : "the stores did not open"),
                  std::string::npos)
            << GetLastErrorMessage();
        EXPECT_EQ(ReadDataFolderTree(folder), original);
        EXPECT_TRUE(view.storesOpen);
        EXPECT_TRUE(engine.running);
        EXPECT_EQ(view.steps.back(), "end");
        EXPECT_EQ(view.steps[view.steps.size() - 2], "Restarting the server");
    }

    // An engine that does not stop leaves everything as it is.
    FakeMainLoop engine;
    engine.running = true;
    engine.stops = false;
    RecordingView view;
    EXPECT_FALSE(CDataArchiveRestoreBuilder::Run(archive, folder, engine, view));
    EXPECT_EQ(view.steps, (std::vector<std::string>{"Stopping the server", "end"}));
    EXPECT_EQ(ReadDataFolderTree(folder), original);
}

namespace {

// An engine thread that appends a line to a file of the data folder until it is asked to stop.
class WritingThread : public EngineThreadImpl {
public:
    void RunNow(bool) override {}

protected:
    void ThreadMain(Engine&) override
    {
        std::ofstream file(DataFolder() / "engine.txt", std::ios::app);
        for (int line = 0; !IsStopRequested(); ++line) {
            file << "line " << line << '\n' << std::flush;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

std::string ArchivedFile(const fs::path& archive, const std::string& name)
{
    return CommandOutput("tar xzOf '" + archive.string() + "' " + name);
}

} // namespace

TEST(DataArchive, BackupStopsAndRestartsTheEngineOnlyWhenItRan)
{
    const fs::path folder = DataFolder();
    FillDataFolder(folder);
    SetEngineFactory([](Engine& engine) { engine.Add(std::make_unique<WritingThread>()); });
    GetEngine().Restart(false);
    while (!fs::exists(folder / "engine.txt") || fs::file_size(folder / "engine.txt") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const fs::path scratch = MakeScratchFolder("engine");
    CMainLoop engine;
    RecordingView view;
    ASSERT_TRUE(CDataArchiveBackupBuilder::Run(folder, scratch / "running.tgz", engine, view))
        << GetLastErrorMessage();
    EXPECT_EQ(view.steps,
              (std::vector<std::string>{"Stopping the server", "end", "Compressing files",
                                        "release", "reload", "end", "Restarting the server",
                                        "end"}));
    EXPECT_TRUE(engine.IsRunning());
    // Taken while the writer was stopped: whole lines only, and the writer went on afterwards.
    const std::string archived = ArchivedFile(scratch / "running.tgz", "engine.txt");
    ASSERT_FALSE(archived.empty());
    EXPECT_EQ(archived.back(), '\n');
    while (fs::file_size(folder / "engine.txt") <= archived.size())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    GetEngine().StopAll(false);
    view.steps.clear();
    ASSERT_TRUE(CDataArchiveBackupBuilder::Run(folder, scratch / "stopped.tgz", engine, view));
    EXPECT_EQ(view.steps, (std::vector<std::string>{"Compressing files", "release", "reload", "end"}));
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_EQ(ArchivedFile(scratch / "stopped.tgz", "engine.txt"),
              ReadFileBytes(folder / "engine.txt"));
}

// On a machine that never had a list the lists table is gone once its store closed empty; the
// backup still restores, and the restored folder takes new lists.
TEST(DataArchive, AFolderWithoutAListBacksUpAndRestores)
{
    const fs::path folder = DataFolder();
    ClearFolder(folder);
    WriteFileBytes(folder / "Zoba.cfg", "[Service]\nPeriod=7\n");
    TemplateRepository templates(folder / "messages.db3");
    { DataLayer::CMailingLists opened(folder / "LISTS.CST", false, &templates, nullptr); }
    ASSERT_FALSE(fs::exists(folder / "LISTS.CST"));

    const fs::path archive = MakeScratchFolder("nolists") / "backup.tgz";
    FakeMainLoop engine;
    RecordingView view;
    ASSERT_TRUE(CDataArchiveBackupBuilder::Run(folder, archive, engine, view))
        << GetLastErrorMessage();
    WriteFileBytes(folder / "Zoba.cfg", "changed after the backup");
    ASSERT_TRUE(CDataArchiveRestoreBuilder::Run(archive, folder, engine, view))
        << GetLastErrorMessage();
    EXPECT_EQ(ReadFileBytes(folder / "Zoba.cfg"), "[Service]\nPeriod=7\n");
    DataLayer::CMailingLists restored(folder / "LISTS.CST", false, &templates, nullptr);
    EXPECT_EQ(restored.GetCount(), 0);
    EXPECT_GE(restored.Append(true), 0);
    EXPECT_EQ(restored.GetCount(), 1);
    WaitForReplacedDataRemoval();
}

// A backup into a folder that takes no new file says which folder and why, for a person to choose
// another; nothing is written.
TEST(DataArchive, ABackupIntoAFolderItCannotWriteNamesTheFolderAndWhy)
{
    const fs::path folder = DataFolder();
    FillDataFolder(folder);
    // Root writes into any folder whatever its rights; /sys takes no new file from anyone.
    fs::path closed = "/sys";
    if (geteuid() != 0) {
        closed = MakeScratchFolder("closed");
        fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ASSERT_FALSE(CDataArchive::CompressFolderRecursively(folder, closed / "backup.tgz"));
    const std::string said = GetLastErrorMessage();
    const std::string where = "Cannot create the archive in the folder \"" + closed.string() + "\": ";
    EXPECT_TRUE(said == where + std::strerror(EACCES) || said == where + std::strerror(EROFS))
        << said;
    EXPECT_FALSE(fs::exists(closed / "backup.tgz"));
}

// A backup killed at a random moment leaves the archive path with the previous archive or a
// whole new one, never a part; the next backup to that path clears what the killed one left.
TEST(DataArchive, AKilledBackupNeverLeavesAPartialArchive)
{
    const fs::path folder = DataFolder();
    FillDataFolder(folder);
    std::string noise(2 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : noise)
        c = char(random());
    WriteFileBytes(folder / "noise.bin", noise);
    const fs::path archive = MakeScratchFolder("killed") / "backup.tgz";
    std::uniform_int_distribution<int> moment(0, 400);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string killed = testsupport::RunAndKill(
            [&] {
                for (;;)
                    CDataArchive::CompressFolderRecursively(folder, archive);
            },
            std::chrono::milliseconds(moment(random)));
        ASSERT_EQ(killed, "");
        if (fs::exists(archive)) {
            EXPECT_NE(CommandOutput("tar tzf '" + archive.string() + "'").find("noise.bin"),
                      std::string::npos);
        }
    }
    ASSERT_TRUE(CDataArchive::CompressFolderRecursively(folder, archive));
    EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), {}), 1);
    fs::remove(folder / "noise.bin");
}

namespace swapkill {

// Two whole data folders the restores swap between, told apart by "Zoba.cfg"; they share some
// names and not others.
void WriteSwapTree(const fs::path& folder, const std::string& tag)
{
    fs::create_directories(folder / "Lists" / "1");
    WriteFileBytes(folder / "Zoba.cfg", "[Tree]\nName=" + tag + "\n");
    WriteFileBytes(folder / "jobs.db3", std::string(64 * 1024, tag[0]));
    WriteFileBytes(folder / "Lists" / "1" / "list.cfg", "list of " + tag);
    WriteFileBytes(folder / ("only-" + tag + ".txt"), tag);
    WriteFileBytes(folder / ".hidden", "hidden " + tag);
}

// The data folder's siblings that a swap makes: none once a recovery and its removals are done.
std::vector<std::string> FoldersBeside(const fs::path& folder)
{
    std::vector<std::string> names;
    const std::string prefix = folder.filename().string() + ".";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.parent_path()))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().filename().string());
    return names;
}

// One restore as the builder runs it, from the tree not in the data folder now.
void RestoreOtherTree(const fs::path& folder, const fs::path& treeA, const fs::path& treeB,
                      bool rollBack)
{
    const bool holdsA = ReadFileBytes(folder / "Zoba.cfg").find("=A") != std::string::npos;
    const fs::path incoming = MakeFolderBeside(folder, ".restore-");
    fs::copy(holdsA ? treeB : treeA, incoming, fs::copy_options::recursive);
    {
        DataFolderSwap swap(folder, incoming);
        swap.SwapIn();
        if (rollBack)
            swap.Rollback();
        else
            swap.Commit();
    }
    fs::remove_all(incoming);
}

int stepsLeft = 0;
void KillAtChosenStep()
{
    if (--stepsLeft == 0)
        raise(SIGKILL);
}

} // namespace swapkill

// A restore killed at each rename of its swap, commit and rollback (aimed by the swap's step
// hook), and then at random moments of restores run over and over: after the next start's
// recovery the data folder is wholly the old data or, once committed, wholly the restored data,
// and nothing is left beside it.
TEST(DataArchive, ARestoreKilledAtAnyStepIsPutRightByTheNextStart)
{
    using namespace swapkill;
    const fs::path folder = DataFolder();
    ClearFolder(folder);
    const fs::path templates = MakeScratchFolder("trees");
    WriteSwapTree(templates / "A", "A");
    WriteSwapTree(templates / "B", "B");
    WriteSwapTree(folder, "A");
    const Tree treeA = ReadDataFolderTree(folder);
    const Tree treeB = ReadDataFolderTree(templates / "B");
    auto recoverAndCheck = [&](const Tree& expected, const Tree* orElse) {
        RecoverInterruptedRestore(folder);
        WaitForReplacedDataRemoval();
        const Tree now = ReadDataFolderTree(folder);
        EXPECT_TRUE(now == expected || (orElse && now == *orElse)) << "a mixture";
        EXPECT_EQ(FoldersBeside(folder), std::vector<std::string>());
        ClearFolder(folder);
        WriteSwapTree(folder, "A");
    };

    for (bool rollBack : {false, true}) {
        bool finishedUnkilled = false;
        for (int step = 1; !finishedUnkilled && step < 100; ++step) {
            SCOPED_TRACE(std::string(rollBack ? "rollback" : "commit") + ", killed at step " +
                         std::to_string(step));
            const std::string ended = testsupport::RunAndKill(
                [&] {
                    stepsLeft = step;
                    DataFolderSwap::SetStepHook(&KillAtChosenStep);
                    RestoreOtherTree(folder, templates / "A", templates / "B", rollBack);
                },
                std::chrono::minutes(1));
            finishedUnkilled = ended == "the child ended with 0";
            ASSERT_TRUE(ended.empty() || finishedUnkilled) << ended;
            if (finishedUnkilled) {
                ASSERT_GT(step, 5) << "every step was reached";
            }
            // Killed once the commit's rename is done, the restored data stays.
            recoverAndCheck(treeA, rollBack ? nullptr : &treeB);
        }
        EXPECT_TRUE(finishedUnkilled);
    }

    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("random kill " + std::to_string(round));
        const pid_t child = testsupport::StartChild(
            [&] { RestoreOtherTree(folder, templates / "A", templates / "B", false); });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testsupport::KillAtRandom(child, random, 500, 20'000));
        recoverAndCheck(treeA, &treeB);
    }
}
