// links: pursuivo_applydaemon
// Bounce classification over message files:
//
//   bounce_bench FILE_OR_FOLDER...
//
// Folders are read recursively, files in name order, leaving out hidden files and the ".md" and
// ".tsv" files that describe a corpus. For each message one line:
//   <file name> TAB <hard|soft|none> TAB <status code or -> TAB <failed recipients,
//   comma-separated>
// where hard is a class-1 or class-2 bounce (undeliverable, sender blocked), soft class 3 or 4
// (temporary failure, delay or other report) and none class 0. Then the number of messages and
// the messages per second of the whole set, classification only (files are read first). The
// line format is how the classifier is checked against other corpora: keep it stable.
#include "applydaemon/ClassifyBounce.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct MessageFile {
    fs::path path;
    std::string text;
};

// Notes and tables kept beside a corpus, and hidden files, are no messages.
bool IsMessageFile(const fs::path& path)
{
    std::string name = path.filename().string();
    std::string extension = path.extension().string();
    return !name.starts_with(".") && extension != ".md" && extension != ".tsv";
}

void Collect(const fs::path& path, std::vector<fs::path>& files)
{
    std::error_code error;
    if (fs::is_directory(path, error)) {
        std::vector<fs::path> inside;
        for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
            if (entry.is_regular_file() && IsMessageFile(entry.path()))
                inside.push_back(entry.path());
        }
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    } else if (fs::is_regular_file(path, error)) {
        files.push_back(path);
    } else {
        std::fprintf(stderr, "bounce_bench: no such file or folder: %s\n", path.c_str());
    }
}

bool ReadWhole(const fs::path& path, std::string& text)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bounce_bench FILE_OR_FOLDER...\n");
        return 2;
    }
    std::vector<fs::path> paths;
    for (int index = 1; index < argc; ++index)
        Collect(argv[index], paths);
    std::vector<MessageFile> messages;
    for (const fs::path& path : paths) {
        MessageFile message{path, {}};
        if (ReadWhole(path, message.text))
            messages.push_back(std::move(message));
        else
            std::fprintf(stderr, "bounce_bench: cannot read %s\n", path.c_str());
    }

    std::vector<ApplyDaemon::BounceClassification> results;
    results.reserve(messages.size());
    auto start = std::chrono::steady_clock::now();
    for (const MessageFile& message : messages)
        results.push_back(ApplyDaemon::ClassifyBounceMessage(message.text));
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

    for (std::size_t index = 0; index < messages.size(); ++index) {
        const ApplyDaemon::BounceClassification& result = results[index];
        std::printf("%s\t%s\t%s\t%s\n", messages[index].path.filename().c_str(),
                    std::string(ApplyDaemon::BounceSeverityName(result.bounceClass)).c_str(),
                    result.status.empty() ? "-" : result.status.c_str(),
                    result.RecipientList().c_str());
    }
    double perSecond =
        seconds.count() > 0 ? static_cast<double>(messages.size()) / seconds.count() : 0;
    std::printf("%zu messages in %.3f s: %.0f messages per second\n", messages.size(),
                seconds.count(), perSecond);
    return 0;
}
