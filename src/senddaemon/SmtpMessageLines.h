// A message file read as the lines of an SMTP DATA transfer. Every line leaves as it stands,
// ended by CR LF (a file with bare LF line ends is sent with CR LF, as SMTP requires), with a
// second "." in front of a line that begins with "." (RFC 5321 4.5.2). A line longer than
// 4,095 bytes is sent in pieces of at most 4,095 bytes, each as a line of its own, so no line
// on the wire exceeds the buffer of a receiving server that reads 4 KB lines.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace SendDaemon {

class SmtpMessageLines {
public:
    static constexpr std::size_t longestLine = 4095; // bytes before the line end

    SmtpMessageLines() = default;
    ~SmtpMessageLines();
    SmtpMessageLines(const SmtpMessageLines&) = delete;
    SmtpMessageLines& operator=(const SmtpMessageLines&) = delete;

    // False when the file cannot be opened for reading.
    bool Open(const std::filesystem::path& file);
    // The lines of a text held in memory; it must outlive the reading.
    void OpenText(std::string_view text);
    // Appends the next line as it goes on the wire; false at the end of the file or on a read
    // error (see Failed).
    bool AppendNext(std::string& wire);
    // A read error ended the lines early: the message must not be completed.
    bool Failed() const { return failed_; }

private:
    // Reads until at least `wanted` bytes wait or the file has ended.
    void Fill(std::size_t wanted);
    // What is left to send: of the text, or of the file with at least `wanted` bytes read ahead.
    std::string_view Rest(std::size_t wanted);

    std::FILE* file_ = nullptr;
    std::string_view text_; // the text when there is no file
    std::string buffer_;
    std::size_t position_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

} // namespace SendDaemon
