/*
 * Builds an HTML page by appending to a file in call order: Begin, any number of AddNote calls,
 * End, then Close. Writes are not checked one by one; a failure shows when the file is closed.
 */
#include "upgrade/MigrationNotes.h"
#include "utility/html/HtmlEscape.h"

#include "utility/runtime/ZqkException.h"

#include <cerrno>

namespace Upgrade {

namespace {

const char notesHead[] =
    "<HTML><HEAD><STYLE type=\"text/css\"> * {font-family: Tahoma,Verdana,Arial,Helvetica; "
    "font-size: 13px;} .error {font-family: Tahoma,Verdana,Arial,Helvetica; font-size: 13px; "
    "font-weight:bold; color: red;} h2 {font-family: Tahoma,Verdana,Arial,Helvetica; font-size: "
    "18px; font-weight:bold; } </STYLE></HEAD><BODY><B><H2>Migration Notes</H1></B><P><B>"
    "IMPORTANT: Please read the below notes and follow the outlined steps wherever "
    "applicable.</B><UL>";
const char notesTail[] = "</UL></BODY></HTML>";

} // namespace

std::string ErrorNote(const std::string& text)
{
    return "<p class=\"error\">Unexpected error while upgrading: " + EscapeHtml(text) + "</p>";
}

std::string UnknownErrorNote()
{
    return "<p class=\"error\">Unexpected error while upgrading.</p>";
}

MigrationNotesWriter::MigrationNotesWriter(const std::filesystem::path& path)
    : path_(path), file_(path, std::ios::binary | std::ios::trunc)
{
    if (!file_)
        ThrowZqkException("Error opening file \"" + path.string() + "\"", errno);
}

void MigrationNotesWriter::Write(const std::string& text)
{
    file_ << text;
}

void MigrationNotesWriter::Begin()
{
    noteCount_ = 0;
    Write(notesHead);
}

// The note goes in as markup, so callers escape names and other plain text in it beforehand, as
// ErrorNote does with its text.
void MigrationNotesWriter::AddNote(const std::string& note)
{
    Write("<LI style=\"margin-top: 10px;\">" + note + "</LI>");
    ++noteCount_;
}

void MigrationNotesWriter::End()
{
    Write(notesTail);
}

void MigrationNotesWriter::Close()
{
    // A stream keeps its failed state, so the check after closing catches earlier failed writes as
    // well as a failed last flush.
    file_.close();
    if (file_.fail())
        ThrowZqkException("Error writing file \"" + path_.string() + "\"", 0);
}

} // namespace Upgrade
