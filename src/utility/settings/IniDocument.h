// One INI file held as its lines, in the shape the Windows profile functions read and write:
// "[Section]" headers, "key=value" lines, ";" comments. Every line the program does not change is
// kept as it stands (comments, unknown keys, blank lines, the file's line ends), so a write
// changes exactly the line of its key. Section and key names are compared without regard to
// ASCII case; the first section and the first key of a name win, as on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IniDocument {
public:
    IniDocument() = default;
    // Parses file bytes. CR LF and LF line ends are both accepted; a UTF-8 byte-order mark is
    // kept but not read as part of the first line.
    explicit IniDocument(std::string_view bytes);

    // The stored value with surrounding blanks removed and one pair of matching surrounding
    // quotes taken off; nothing when the section or key is absent.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // The section names as spelled in their first header, in file order.
    std::vector<std::string> SectionNames() const;

    // Replaces the key's line, adds the key at the end of its section, or adds the section at the
    // end of the file. A value with surrounding blanks or quotes is written between double
    // quotes so that it reads back whole. Names are expected to pass IsValidName.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The file bytes: the kept lines joined by the line end the file used (LF for a new file).
    std::string Serialize() const;

    // A name that can stand in a header or before "=" and be found again: not empty, no line
    // breaks, no "]" (sections) or "=" (keys), no surrounding blanks, not starting with ";" or "[".
    static bool IsValidSectionName(std::string_view name);
    static bool IsValidKeyName(std::string_view name);

private:
    struct KeyEntry {
        std::size_t line;
        std::string value;
    };
    struct SectionEntry {
        std::size_t headerLine;
        std::size_t lastKeyLine;
        std::unordered_map<std::string, KeyEntry> keys; // by lower-case name
    };

    void Index();
    const SectionEntry* FindSection(std::string_view section) const;

    std::string byteOrderMark_;
    std::vector<std::string> lines_;
    bool crlf_ = false;
    bool finalLineEnd_ = true;
    std::unordered_map<std::string, SectionEntry> sections_; // by lower-case name
};
