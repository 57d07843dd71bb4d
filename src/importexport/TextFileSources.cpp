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
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second
                                                        : (second << 8) | first));
    }
    return Utf16ToUtf8(units);
}

// A CSV cell keeps no "'" that the program's own export put before a formula.
Fields WithoutFormulaGuards(Fields fields)
{
    for (std::string& field : fields)
        RemoveFormulaGuard(field);
    return fields;
}

} // namespace

GenericTextFileSource::GenericTextFileSource(const std::filesystem::path& path) : path_(path)
{
    std::error_code error;
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (std::filesystem::is_directory(path, error) || !file->is_open())
        throw Exception("File not found.");

    char mark[3] = {};
    file->read(mark, sizeof mark);
    const std::string head(mark, static_cast<std::size_t>(file->gcount()));
    const bool littleEndian = head.starts_with("\xFF\xFE");
    if (littleEndian || head.starts_with("\xFE\xFF")) {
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
    reader_.reset();
    stream_.reset();
    atEnd_ = false;
}

bool GenericTextFileSource::ReadLine()
{
    if (!reader_ && !atEnd_)
        StartReading();
    RawRecord record;
    if (atEnd_ || !reader_->Next(record)) {
        atEnd_ = true;
        return false;
    }
    const std::string where = " (line " + std::to_string(record.firstLine) + ")";
    fields_.clear();
    if (!record.problem.empty())
        throw BrokenRecord(record.problem + where);
    Fields fields;
    try {
        fields = ParseLine(record.text);
    } catch (const Exception& error) {
        throw Exception(std::string(error.what()) + where);
    }
    for (auto& field : fields)
        field = UndeclaredTextToUtf8(field);
    fields_ = std::move(fields);
    return true;
}

bool GenericTextFileSource::ReadNext()
{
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

// Counted with a reader of its own, so the read position stays where it is.
int GenericTextFileSource::GetRecordCount()
{
    const auto text = OpenText();
    RecordReader counter(*text, GetQuoteStyle());
    int count = 0;
    RawRecord record;
    while (counter.Next(record)) {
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

Fields CsvFileSource::ParseLine(const std::string& line)
{
    if (line.empty())
        return {};
    using Separator = boost::escaped_list_separator<char>;
    try {
        const Separator separator(std::string("\\"), std::string(";,"), std::string("\""));
        const boost::tokenizer<Separator> tokens(line, separator);
        return WithoutFormulaGuards(Fields(tokens.begin(), tokens.end()));
    } catch (const boost::escaped_list_error& error) {
        throw Exception(std::string("It is not the right file format: ") + error.what());
    }
}

Fields ExcelCsvFileSource::ParseLine(const std::string& line)
{
    if (line.empty())
        return {};
    Fields fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Inside quotes a doubled quote is one quote character; else a quote opens or closes.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && IsSeparator(c)) {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    return WithoutFormulaGuards(std::move(fields));
}

QuoteStyle ExcelCsvFileSource::GetQuoteStyle() const
{
    return QuoteStyle::Excel;
}

Fields TabDelimitedFileSource::ParseLine(const std::string& line)
{
    if (line.empty())
        return {};
    Fields fields;
    std::size_t begin = 0;
    for (;;) {
        const auto end = line.find('\t', begin);
        fields.push_back(line.substr(begin, end - begin));
        if (end == std::string::npos)
            return fields;
        begin = end + 1;
    }
}

} // namespace Import
