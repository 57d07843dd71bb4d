// The text formats of an import file: CSV as Excel writes it, other CSV (backslash escapes) and
// tab-delimited text.
//
// Every format reads the file the same way: a UTF-8 byte-order mark is skipped, a file with a
// UTF-16 mark is decoded first, LF, CR LF and a lone CR each end a line (RecordReader.h), and
// each field is valid UTF-8 as it was or converted from the legacy code page. The CSV formats
// take off the "'" that the program's own export puts before a formula (CsvFormulaGuard.h), so
// that an export reads back as it was. A format error names the line it began on. A record left
// broken by a stray quote or over 1 MB raises BrokenRecord and is passed over: the next ReadNext
// reads on after it.
#pragma once

#include "importexport/ImportSource.h"
#include "importexport/RecordReader.h"

#include <filesystem>
#include <istream>
#include <memory>
#include <string>

namespace Import {

class GenericTextFileSource : public Source {
public:
    // Throws Import::Exception "File not found." when the file cannot be read.
    explicit GenericTextFileSource(const std::filesystem::path& path);

    int GetRecordCount() override;
    void Rewind() override;
    bool ReadNext() override;
    Fields GetFields() override;
    void TakeFields(Fields& fields) override;

    // One record's text (line ends inside quoted cells included) → its fields, as in the file,
    // into `fields`, whose strings' room is used again.
    virtual void ParseLine(const std::string& line, Fields& fields) = 0;

protected:
    // How the format's quotes bind lines together.
    virtual QuoteStyle GetQuoteStyle() const;

private:
    bool ReadLine();
    // A new stream over the text from its start (after a byte-order mark).
    std::unique_ptr<std::istream> OpenText() const;
    void StartReading();

    std::filesystem::path path_;
    std::streamoff start_ = 0;
    std::shared_ptr<const std::string> decodedText_; // a UTF-16 file, decoded once
    std::unique_ptr<std::istream> stream_;
    std::unique_ptr<RecordReader> reader_;
    bool atEnd_ = false;
    RawRecord record_; // the record read last, whose room serves the next
    Fields fields_;
};

// Separated by ";" or ",", quoted with '"', with the escapes \n \\ \" \; and \, .
class CsvFileSource : public GenericTextFileSource {
public:
    using GenericTextFileSource::GenericTextFileSource;
    void ParseLine(const std::string& line, Fields& fields) override;

protected:
    QuoteStyle GetQuoteStyle() const override;
};

// Separated by ";" or ","; a quoted cell may hold separators, line ends and doubled quotes;
// backslashes are ordinary characters.
class ExcelCsvFileSource : public CsvFileSource {
public:
    using CsvFileSource::CsvFileSource;
    void ParseLine(const std::string& line, Fields& fields) override;

protected:
    QuoteStyle GetQuoteStyle() const override;
};

// Cells separated by single tabs; an empty cell stays an empty field.
class TabDelimitedFileSource : public GenericTextFileSource {
public:
    using GenericTextFileSource::GenericTextFileSource;
    void ParseLine(const std::string& line, Fields& fields) override;
};

} // namespace Import
