// Text from outside that every window must show as it reads (a row of a file, a server's reply, a
// file name), and a FIFO for the pictures such text names. A window that took the text for markup
// would load the picture on its own thread and block on the FIFO for ever: the watch serves every
// reader that comes with an empty file and counts it, so the fault shows and the test still ends.
#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

class FifoWatch {
public:
    FifoWatch() : path_(testsupport::MakeScratchFolder("fifo") / "picture.png")
    {
        if (mkfifo(path_.c_str(), 0600) != 0)
            ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
        writer_ = std::thread([this] { Serve(); });
    }
    ~FifoWatch()
    {
        stopping_ = true;
        // A reader of our own lets the writer's waiting open return.
        const int release = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        writer_.join();
        if (release >= 0)
            close(release);
        std::filesystem::remove(path_);
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // How many times something opened the FIFO to read it.
    int Readers() const { return readers_; }

private:
    void Serve()
    {
        while (!stopping_) {
            const int writer = open(path_.c_str(), O_WRONLY); // waits for a reader
            if (writer < 0)
                return;
            if (!stopping_)
                ++readers_;
            close(writer);
        }
    }

    std::filesystem::path path_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> readers_{0};
    std::thread writer_;
};

struct HostileText {
    const char* name;
    std::string text;
    std::string shown; // what a label shows of it
};

// A label shows at most a screenful (1000 characters); a direction control is named by its code
// point, so that it turns nothing around.
inline std::vector<HostileText> HostileTexts(const std::filesystem::path& picture)
{
    const std::string source = picture.string();
    const std::string linkedPicture = "<a href=x><img src=" + source + "></a>";
    const std::string document =
        "<!DOCTYPE html><html><body><p>Hello<img src='" + source + "'></body></html>";
    const std::string tags = "<b>bold</b> <i>and</i> <font color=red>red</font>";
    const std::string address = "Ann <ann@example.org>";
    const std::string entities = "&lt;b&gt; &amp; &#x202E; &nbsp;";
    return {
        {"a link around a picture", linkedPicture, linkedPicture},
        {"a document with a picture", document, document},
        {"tags", tags, tags},
        {"an address in brackets", address, address},
        {"entities", entities, entities},
        {"direction controls", "Invoice \xE2\x80\xAEgpj.exe and \xE2\x81\xA7isolated\xE2\x81\xA9",
         "Invoice <U+202E>gpj.exe and <U+2067>isolated<U+2069>"},
        {"a line of a megabyte", std::string(1 << 20, 'x'), std::string(1000, 'x') + "\u2026"},
    };
}
