// The text formats of an import file: CSV as Excel writes it, other CSV (backslash escapes) and
// tab-delimited text.
//
// Every format reads the file the same way: a UTF-8 byte-order mark is skipped, a file with a
// UTF-16 mark is decoded first, CR LF and LF both end a line, and each field is valid UTF-8 as
// it was or converted from the legacy code page. A format error names the line it began on.
#pragma once

#include "importexport/ImportSource.h"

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

    // One record's text (line ends inside quoted cells included) → its fields, as in the file.
    virtual Fields ParseLine(const std::string& line) = 0;

protected:
    // True when the text read so far ends inside a cell that goes on on the next line.
    virtual bool ContinuesOnNextLine(const std::string& text) const;

private:
    bool ReadLine();
    bool ReadRecordText(std::string& text);

    std::unique_ptr<std::istream> stream_;
    std::streampos start_{0};
    int lineNumber_ = 0; // of the last line read
    Fields fields_;
};

// Separated by ";" or ",", quoted with '"', with the escapes \n \\ \" \; and \, .
class CsvFileSource : public GenericTextFileSource {
public:
    using GenericTextFileSource::GenericTextFileSource;
    Fields ParseLine(const std::string& line) override;
};

// Separated by ";" or ","; a quoted cell may hold separators, line ends and doubled quotes;
// backslashes are ordinary characters.
class ExcelCsvFileSource : public CsvFileSource {
public:
    using CsvFileSource::CsvFileSource;
    Fields ParseLine(const std::string& line) override;

protected:
    bool ContinuesOnNextLine(const std::string& text) const override;
};

// Cells separated by single tabs; an empty cell stays an empty field.
class TabDelimitedFileSource : public GenericTextFileSource {
public:
    using GenericTextFileSource::GenericTextFileSource;
    Fields ParseLine(const std::string& line) override;
};

} // namespace Import
