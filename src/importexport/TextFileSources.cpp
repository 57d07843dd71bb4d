#include "importexport/TextFileSources.h"

#include "importexport/ImportException.h"
#include "utility/text/Charsets.h"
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

void DropCarriageReturn(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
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

} // namespace

GenericTextFileSource::GenericTextFileSource(const std::filesystem::path& path)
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
        stream_ = std::make_unique<std::istringstream>(DecodeUtf16(bytes, !littleEndian));
        return;
    }
    if (head == kUtf8Mark)
        start_ = 3;
    stream_ = std::move(file);
    Rewind();
}

void GenericTextFileSource::Rewind()
{
    stream_->clear();
    stream_->seekg(start_);
    lineNumber_ = 0;
}

bool GenericTextFileSource::ReadRecordText(std::string& text)
{
    if (!stream_->good() || !std::getline(*stream_, text))
        return false;
    ++lineNumber_;
    DropCarriageReturn(text);
    std::string next;
    while (ContinuesOnNextLine(text) && std::getline(*stream_, next)) {
        ++lineNumber_;
        DropCarriageReturn(next);
        text += '\n';
        text += next;
    }
    return true;
}

bool GenericTextFileSource::ReadLine()
{
    const int firstLine = lineNumber_ + 1;
    std::string text;
    if (!ReadRecordText(text))
        return false;
    Fields fields;
    try {
        fields = ParseLine(text);
    } catch (const Exception& error) {
        throw Exception(std::string(error.what()) + " (line " + std::to_string(firstLine) + ")");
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

int GenericTextFileSource::GetRecordCount()
{
    const bool atEnd = !stream_->good();
    const auto position = stream_->tellg();
    const int lineNumber = lineNumber_;
    Rewind();
    int count = 0;
    std::string text;
    while (ReadRecordText(text)) {
        if (!text.empty())
            ++count;
    }
    stream_->clear();
    stream_->seekg(position);
    if (atEnd)
        stream_->setstate(std::ios::eofbit);
    lineNumber_ = lineNumber;
    return count;
}

bool GenericTextFileSource::ContinuesOnNextLine(const std::string&) const
{
    return false;
}

Fields CsvFileSource::ParseLine(const std::string& line)
{
    if (line.empty())
        return {};
    using Separator = boost::escaped_list_separator<char>;
    try {
        const Separator separator(std::string("\\"), std::string(";,"), std::string("\""));
        const boost::tokenizer<Separator> tokens(line, separator);
        return Fields(tokens.begin(), tokens.end());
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
    return fields;
}

bool ExcelCsvFileSource::ContinuesOnNextLine(const std::string& text) const
{
    return std::count(text.begin(), text.end(), '"') % 2 != 0;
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
