// Header lines of message texts and stored message files: cutting a header text into lines,
// reading the header lines of a file, and joining lines into fields.
#pragma once

#include "mime/HeaderField.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The lines of the header part of a text (the text before its first "\n\n", or all of it): the
// pieces between LFs, empty pieces dropped. A CR before an LF stays at the end of its line.
std::vector<std::string_view> SplitHeaderLines(std::string_view text);

// The non-empty lines of a stored message file up to its first empty line or its end, read in
// text mode. False, with the reason as the last error and no lines, when the file cannot be
// opened or read, or the lines pass kMaxHeaderBytes.
bool ReadHeaderLines(const std::filesystem::path& path, std::vector<std::string>& lines);

// Copies the body of the source file (everything after its first empty line) to the end of the
// target file after one empty line, line by line in text mode, and writes it through to the
// disk. False with the reason as the last error.
bool AppendMessageBody(const std::filesystem::path& source, const std::filesystem::path& target);

// Joins header lines into fields. Only a line that begins with a blank or TAB continues the
// current field (after an LF, its leading run of blanks and TABs reduced to the first of them);
// any other line that holds a ":" starts a field, also when its name is no valid field name
// ("X Spam Flag: YES" is kept as a field of its own, so it never joins the field above it). A
// line that is neither is left out, with the continuations after it. Empty and white-space-only
// lines are skipped, continuations before any field or after a field with an empty name are
// dropped, a trailing CR is removed from every line, and a first line that begins with "From " (the
// envelope line of an mbox file) is dropped.
class HeaderLineJoiner {
public:
    explicit HeaderLineJoiner(std::vector<HeaderField>& fields) : fields_(fields) {}
    void Feed(std::string_view line);
    // Stores the field still being joined; call once after the last line.
    void Finish();

private:
    std::vector<HeaderField>& fields_;
    std::string name_;
    std::string value_;
    bool active_ = false;
    bool started_ = false;
};
