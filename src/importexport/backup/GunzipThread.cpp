/*
 * Decompresses a gzip file on a worker thread and hands the output over in pieces through a
 * bounded queue. Inflate fills the queue through Put, which waits while it is full; Next empties
 * it and waits while nothing is ready. One mutex and one condition variable serve both sides.
 * Errors, even a failed open, reach the reader through Next, not the constructor.
 */
#include "importexport/backup/GunzipThread.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace {

constexpr std::size_t kPieceSize = 1024 * 1024;
constexpr std::size_t kPiecesAhead = 16;

} // namespace

// The worker starts during construction, so the members it uses must be declared before thread_.
// The path is captured by copy because the argument may be gone before the worker reads it.
GunzipThread::GunzipThread(const std::filesystem::path& file)
    : thread_([this, file] { Inflate(file); })
{
}

GunzipThread::~GunzipThread()
{
    {
        // Wakes a worker waiting on a full queue; without this the join would never return.
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool GunzipThread::IsGzipFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char magic[2] = {0, 0};
    in.read(reinterpret_cast<char*>(magic), 2);
    // A file shorter than two bytes fails the read and gives false.
    return in && magic[0] == 0x1f && magic[1] == 0x8b;
}

bool GunzipThread::Put(std::vector<char> piece)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || pieces_.size() < kPiecesAhead; });
    if (stopped_)
        return false;
    pieces_.push_back(std::move(piece));
    changed_.notify_all();
    return true;
}

void GunzipThread::Inflate(const std::filesystem::path& file)
{
    std::string error;
    std::ifstream in(file, std::ios::binary);
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    if (!in || inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        error = "Failed to open the archive \"" + file.string() + "\".";
    } else {
        std::vector<char> input(kPieceSize);
        int status = Z_OK;
        bool ended = false; // the last member ended and no input followed
        while (error.empty()) {
            if (stream.avail_in == 0) {
                in.read(input.data(), std::streamsize(input.size()));
                stream.next_in = reinterpret_cast<Bytef*>(input.data());
                stream.avail_in = uInt(in.gcount());
                if (stream.avail_in == 0) {
                    if (!ended)
                        error = "The archive is truncated.";
                    break;
                }
            }
            if (status == Z_STREAM_END) {
                inflateReset(&stream); // another member follows
            }
            std::vector<char> piece(kPieceSize);
            stream.next_out = reinterpret_cast<Bytef*>(piece.data());
            stream.avail_out = uInt(piece.size());
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                error = std::string("The archive is damaged: ") +
                        (stream.msg ? stream.msg : "inflate failed") + ".";
                break;
            }
            // Input that runs out is a proper end only right after a member's end; inside a second
            // member this is false again and the archive counts as truncated.
            ended = status == Z_STREAM_END;
            piece.resize(piece.size() - stream.avail_out);
            if (!piece.empty() && !Put(std::move(piece)))
                break;
        }
        inflateEnd(&stream);
    }
    std::lock_guard lock(mutex_);
    error_ = error;
    finished_ = true;
    changed_.notify_all();
}

bool GunzipThread::Next(std::vector<char>& piece)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || !pieces_.empty(); });
    // Queued pieces go out before any error, so a reader must call until false or a throw to learn
    // whether the archive was whole.
    if (!pieces_.empty()) {
        piece = std::move(pieces_.front());
        pieces_.pop_front();
        changed_.notify_all();
        return true;
    }
    if (!error_.empty())
        throw std::runtime_error(error_);
    return false;
}
