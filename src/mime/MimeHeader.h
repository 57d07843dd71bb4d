// CMimeHeader: the header of a MIME part or of a whole stored message, an ordered list of fields.
//
// Every CMimeEntity holds one, and the engine, the outgoing queue and the senders use it alone
// to read the header of a stored message file without its body, change fields and write the
// message out again with the body copied unchanged.
//
// Names compare without regard to case. Reading and replacing by name act on the first field of
// that name; counting, reading by index and removing act on all of them. Values are held in their
// stored form (HeaderField.h): readers get them unfolded and decoded; values given to SetValue are
// made safe, encoded and folded before they are stored. Flag results are true for success;
// failures leave their reason as the calling thread's last error.
#pragma once

#include "mime/HeaderField.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The most one header may hold; more is refused with a clear error (no message has such a
// header, and reading it would cost time and memory without bound).
inline constexpr std::size_t kMaxHeaderBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxHeaderFields = 10000;

class CMimeHeader {
public:
    using Fields = std::vector<HeaderField>;
    using const_iterator = Fields::const_iterator;

    // The read form of the first field of that name; "" when there is none. Always true.
    bool GetValue(std::string_view name, std::string* out) const;
    std::string GetValue(std::string_view name) const;
    std::size_t Count(std::string_view name) const;
    // The read form of the index-th field of that name (a negative index counts as 0); false,
    // with the refused-arguments error and `out` unchanged, when there are not that many.
    bool GetValueAt(std::string_view name, std::ptrdiff_t index, std::string* out) const;
    // A non-empty value replaces the value of the first field of that name (its name keeps its
    // case) or is appended as a new field; an empty value removes every field of that name. A
    // name that is not a valid field name (IsValidFieldName) is refused: false, nothing changes.
    bool SetValue(std::string_view name, std::string_view value);
    // Appends a field already in its stored form (taken from another header) as it stands.
    void AppendStoredField(const HeaderField& field) { fields_.push_back(field); }

    // "name: value" LF for every field, values in their stored form; "" without fields.
    bool GetText(std::string* out) const;
    std::string GetText() const;
    void AppendText(std::string& out) const;

    // Replaces all fields by those of a header text (the text before its first "\n\n"). False,
    // with no fields and the reason as the last error, when the header passes kMaxHeaderBytes or
    // kMaxHeaderFields.
    bool Parse(std::string_view text);
    // Replaces all fields by those of the lines given (HeaderLineJoiner); false as Parse.
    bool ParseHeaderLines(const std::vector<std::string>& lines);
    // Replaces all fields by those of the header of a stored message file, read alone. False,
    // with no fields, when the file cannot be read or its header passes the limits.
    bool LoadFromFile(const std::filesystem::path& path);
    // The header text alone, written in text mode, replacing the file.
    bool WriteToFile(const std::filesystem::path& path) const;
    // This header, an empty line and the body of the message text (the text after its first
    // empty line; nothing when it has none).
    bool ApplyToMessageText(std::string_view messageText, std::string* out) const;
    // Writes this header and the body of the source file to the target file. The source is never
    // changed; the same path for both is refused. On failure the target is deleted.
    bool RewriteMessageFile(const std::filesystem::path& source,
                            const std::filesystem::path& target) const;

    // The value of a parameter of the first field of that name (HeaderParameters.h: unquoted,
    // read from the field as stored, before encoded words are decoded); "" when absent. Always
    // true.
    bool GetParameter(std::string_view fieldName, std::string_view parameterName,
                      std::string* out) const;
    // Sets the parameter (the value written as given) in the field as stored, unfolded, and
    // stores the result with SetValue.
    bool SetParameter(std::string_view fieldName, std::string_view parameterName,
                      std::string_view value);

    const_iterator Find(std::string_view name) const;
    const_iterator FindNext(std::string_view name, const_iterator position) const;
    // The last field of that name, end() when none.
    const_iterator FindLast(std::string_view name) const;
    bool HasField(std::string_view name) const;

    const Fields& GetFields() const { return fields_; }
    const_iterator begin() const { return fields_.begin(); }
    const_iterator end() const { return fields_.end(); }
    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    void Clear() { fields_.clear(); }

private:
    Fields fields_;
};
