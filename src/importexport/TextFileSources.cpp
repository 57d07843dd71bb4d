/*
 * Turns an import file into records of UTF-8 fields. The constructor looks at the first bytes once
 * and settles where the text starts, or decodes it whole. The first read opens a stream with a
 * RecordReader over it, and from then on each record's text goes through the format's ParseLine
 * into fields_. A format supplies both ParseLine and the quote style for the reader, and the two
 * must agree on quotes, or a record would be cut where the parser does not expect it.
 */
#include "importexport/TextFileSources.h"

#include "importexport/ImportException.h"
#include "utility/text/Charsets.h"
#include "utility/text/CsvFormulaGuard.h"
#include "utility/text/Utf8.h"

#include <boost/tokenizer.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Import {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsSeparator(char c)
{
    return c == ';' || c == ',';
}

// A UTF-16 file (with its mark) as UTF-8 text; the mark itself is left out.
std::string DecodeUtf16(const std::string& bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Starts after the two bytes of the mark; an odd last byte is dropped. In a little-endian file
    // the bytes 41 00 give first = 0x41 and second = 0x00, so the unit is 0x0041.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second
                                                        : (second << 8) | first));
    }
    return Utf16ToUtf8(units);
}

// A CSV cell keeps no "'" that the program's own export put before a formula.
void RemoveFormulaGuards(Fields& fields)
{
    for (std::string& field : fields)
        RemoveFormulaGuard(field);
}

// The field as the next of `fields`, whose room is used again.
std::string& NextField(Fields& fields, std::size_t& count)
{
    // Strings from count onwards are left over from an earlier record until the caller resizes to
    // count. The returned reference holds only until the next call, since emplace_back may move
    // the strings.
    if (count == fields.size())
        fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
}

} // namespace

GenericTextFileSource::GenericTextFileSource(const std::filesystem::path& path) : path_(path)
{
    std::error_code error;
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    // Linux lets a directory be opened for reading, so is_open alone would accept one.
    if (std::filesystem::is_directory(path, error) || !file->is_open())
        throw Exception("File not found.");

    char mark[3] = {};
    file->read(mark, sizeof mark);
    // A file shorter than three bytes fills only part of mark; gcount keeps head to the bytes
    // really read.
    const std::string head(mark, static_cast<std::size_t>(file->gcount()));
    const bool littleEndian = head.starts_with("\xFF\xFE");
    if (littleEndian || head.starts_with("\xFE\xFF")) {
        // A file of just the two mark bytes has set failbit in the read above, and seekg would
        // fail while it is set.
        file->clear();
        file->seekg(0);
        const std::string bytes{std::istreambuf_iterator<char>(*file), {}};
        decodedText_ = std::make_shared<const std::string>(DecodeUtf16(bytes, !littleEndian));
    } else if (head == kUtf8Mark) {
        start_ = 3;
    }
}

std::unique_ptr<std::istream> GenericTextFileSource::OpenText() const
{
    // Each stream has its own copy of the text and its own position, so GetRecordCount can read
    // while stream_ is in use.
    if (decodedText_)
        return std::make_unique<std::istringstream>(*decodedText_);
    auto file = std::make_unique<std::ifstream>(path_, std::ios::binary);
    if (!file->is_open())
        throw Exception("File not found.");
    file->seekg(start_);
    return file;
}

// Made at the first read, once the format's quote style can be asked.
void GenericTextFileSource::StartReading()
{
    stream_ = OpenText();
    reader_ = std::make_unique<RecordReader>(*stream_, GetQuoteStyle());
}

void GenericTextFileSource::Rewind()
{
    // The reader was built over *stream_, so it goes before the stream does.
    reader_.reset();
    stream_.reset();
    atEnd_ = false;
}

bool GenericTextFileSource::ReadLine()
{
    if (!reader_ && !atEnd_)
        StartReading();
    // Once the end is reached, further calls return false without touching the reader, until
    // Rewind clears atEnd_.
    if (atEnd_ || !reader_->Next(record_)) {
        atEnd_ = true;
        return false;
    }
    auto where = [this] { return " (line " + std::to_string(record_.firstLine) + ")"; };
    if (!record_.problem.empty()) {
        // Without this, a caller that catches the error would still get the previous record from
        // GetFields.
        fields_.clear();
        throw BrokenRecord(record_.problem + where());
    }
    try {
        ParseLine(record_.text, fields_);
    } catch (const Exception& error) {
        fields_.clear();
        throw Exception(std::string(error.what()) + where());
    }
    // Checked after the split and field by field, so one record may mix UTF-8 cells with cells in
    // the legacy code page.
    for (auto& field : fields_) {
        if (!IsValidUtf8(field))
            field = UndeclaredTextToUtf8(field);
    }
    return true;
}

bool GenericTextFileSource::ReadNext()
{
    // An empty line parses to no fields and is passed over. A line holding just ";" is two empty
    // fields in the CSV formats, so it is returned.
    while (ReadLine()) {
        if (!fields_.empty())
            return true;
    }
    return false;
}

Fields GenericTextFileSource::GetFields()
{
    return fields_;
}

void GenericTextFileSource::TakeFields(Fields& fields)
{
    // The caller's old strings come back in exchange, and GetFields would return those until the
    // next record is read.
    fields.swap(fields_);
}

// Counted with a reader of its own, so the read position stays where it is.
int GenericTextFileSource::GetRecordCount()
{
    const auto text = OpenText();
    RecordReader counter(*text, GetQuoteStyle());
    int count = 0;
    RawRecord record;
    while (counter.Next(record)) {
        // Blank records are left out as in ReadNext, but a broken one counts although ReadNext
        // throws for it.
        if (!record.text.empty() || !record.problem.empty())
            ++count;
    }
    return count;
}

QuoteStyle GenericTextFileSource::GetQuoteStyle() const
{
    return QuoteStyle::None;
}

QuoteStyle CsvFileSource::GetQuoteStyle() const
{
    return QuoteStyle::Backslash;
}

void CsvFileSource::ParseLine(const std::string& line, Fields& fields)
{
    fields.clear();
    if (line.empty())
        return;
    using Separator = boost::escaped_list_separator<char>;
    try {
        // The arguments are the escape, the separators and the quote: a;"b,c";d\;e gives the
        // fields a, b,c and d;e. A backslash before a character that is no known escape, as in
        // C:\temp, throws escaped_list_error.
        const Separator separator(std::string("\\"), std::string(";,"), std::string("\""));
        const boost::tokenizer<Separator> tokens(line, separator);
        // The tokenizer parses as its iterators advance, so this copy has to stay inside the try.
        fields.assign(tokens.begin(), tokens.end());
    } catch (const boost::escaped_list_error& error) {
        throw Exception(std::string("It is not the right file format: ") + error.what());
    }
    RemoveFormulaGuards(fields);
}

// Runs of plain characters are copied at once.
void ExcelCsvFileSource::ParseLine(const std::string& line, Fields& fields)
{
    std::size_t count = 0;
    if (line.empty()) {
        fields.clear();
        return;
    }
    std::string* field = &NextField(fields, count);
    // For a;"b;""c""" the first quote opens the cell, the ";" after b is plain text, each doubled
    // quote adds one, and the last quote closes: the fields are a and b;"c".
    bool quoted = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '"') {
            // Inside quotes a doubled quote is one quote character; else a quote opens or closes.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                *field += '"';
                i += 2;
                continue;
            }
            // A quote in the middle of a cell switches too, so ab"c;d"e is the single field
            // abc;de.
            quoted = !quoted;
            ++i;
        } else if (!quoted && IsSeparator(c)) {
            field = &NextField(fields, count);
            ++i;
        } else {
            // The character at i is already known to be plain, so the run holds at least one
            // character and the loop moves on.
            std::size_t end = i + 1;
            while (end < line.size() && line[end] != '"' && (quoted || !IsSeparator(line[end])))
                ++end;
            field->append(line, i, end - i);
            i = end;
        }
    }
    // Drops the strings left from a longer record before this one.
    fields.resize(count);
    RemoveFormulaGuards(fields);
}

QuoteStyle ExcelCsvFileSource::GetQuoteStyle() const
{
    return QuoteStyle::Excel;
}

void TabDelimitedFileSource::ParseLine(const std::string& line, Fields& fields)
{
    std::size_t count = 0;
    if (!line.empty()) {
        for (std::size_t begin = 0;;) {
            const auto end = line.find('\t', begin);
            // As a length, npos means up to the end of the line. After a trailing tab begin equals
            // line.size(), where append adds nothing, so a line of "a" and a tab gives "a" and an
            // empty field.
            NextField(fields, count).append(line, begin, end == std::string::npos ? end : end - begin);
            if (end == std::string::npos)
                break;
            begin = end + 1;
        }
    }
    fields.resize(count);
}

} // namespace Import
