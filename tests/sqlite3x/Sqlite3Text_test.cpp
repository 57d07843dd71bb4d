// Text in both encodings a file may have, the partial reading of a text cell, and split().
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "sqlite3x/Sqlite3Reader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <string>

using sqlite3x::database_error;
using sqlite3x::sqlite3_command;
using sqlite3x::sqlite3_connection;

namespace {

// The characters take one to four bytes in UTF-8. The emoji stands last and is a surrogate pair in
// UTF-16, so a cut near the end of the text can fall inside it.
const std::string NonAscii = "Grüße, Łódź, 日本語, 😀";

// Makes a file the way the Windows program did: opened through the UTF-16 interface, so its
// text encoding is UTF-16, with one row written as UTF-16.
std::string MakeUtf16File(const std::u16string& text)
{
    auto path = testsupport::MakeScratchFolder("utf16") / "windows.db3";
    sqlite3* raw = nullptr;
    const std::string narrowPath = path.string(); // ASCII: the scratch folder's own name
    // Copying byte by byte into 16-bit units is a correct conversion for ASCII alone; any other
    // character in the path would be garbled.
    std::u16string widePath(narrowPath.begin(), narrowPath.end());
    EXPECT_EQ(sqlite3_open16(widePath.c_str(), &raw), SQLITE_OK);
    // The BLOB column type applies no conversion, so a value bound as text is stored as text in
    // the file's encoding.
    EXPECT_EQ(sqlite3_exec(raw, "CREATE TABLE templates (id INTEGER PRIMARY KEY, mime BLOB);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO templates (mime) VALUES (?);", -1, &insert, nullptr);
    // The length is in bytes, hence two per unit. SQLITE_TRANSIENT makes SQLite take its own copy
    // of the text.
    sqlite3_bind_text16(insert, 1, text.data(), static_cast<int>(text.size() * 2),
                        SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(insert);
    sqlite3_close(raw);
    return path.string();
}

std::string ReadBack(sqlite3_connection& connection, const std::string& sql)
{
    sqlite3_command command(connection, sql);
    return command.executestring();
}

} // namespace

TEST(Sqlite3Text, Utf16FileOfTheWindowsProgramOpensAndWorks)
{
    sqlite3_connection connection(MakeUtf16File(u"Grüße, Łódź, 日本語, 😀"));
    // The interface uses the machine's byte order, so this expects a little-endian machine.
    EXPECT_EQ(ReadBack(connection, "PRAGMA encoding;"), "UTF-16le");
    EXPECT_EQ(ReadBack(connection, "SELECT mime FROM templates WHERE id = 1;"), NonAscii);

    sqlite3_command insert(connection, "INSERT INTO templates (mime) VALUES (?);");
    // The layer binds UTF-8 and SQLite converts it to the file's encoding, so the search below
    // must find this second row, id 2, by its text.
    insert.bind(1, NonAscii + "!");
    insert.executenonquery();
    sqlite3_command find(connection, "SELECT id FROM templates WHERE mime = ?;");
    find.bind(1, NonAscii + "!");
    EXPECT_EQ(find.executeint(), 2);
    // A blob read sees the bytes as stored, here UTF-16, so this equality shows that readblob
    // converts them to UTF-8.
    EXPECT_EQ(connection.readblob("main", "templates", "mime", 2, 10240), NonAscii + "!");
}

TEST(Sqlite3Text, ReadBlobCutsAtTheLimitWithoutBreakingCharacters)
{
    // The maximum counts bytes as stored in the file, not characters. In UTF-8 a limit of 3 covers
    // G, r and half of ü, so the half is dropped and "Gr" remains; a limit of 4 takes in the whole
    // ü.
    struct Case {
        const char* name;
        int maximum;
        std::string expected;
    };
    // "Grüße" is G r ü(2 bytes) ß(2 bytes) e in UTF-8 and five 2-byte units in UTF-16.
    const Case utf8Cases[] = {
        {"whole", 10240, NonAscii}, {"below size", 2, "Gr"}, {"inside ü", 3, "Gr"},
        {"after ü", 4, "Grü"},      {"zero", 0, ""},         {"negative", -5, ""},
    };
    sqlite3_connection connection(":memory:");
    connection.executenonquery("CREATE TABLE templates (id INTEGER PRIMARY KEY, mime BLOB);");
    sqlite3_command insert(connection, "INSERT INTO templates (mime) VALUES (?);");
    insert.bind(1, NonAscii);
    insert.executenonquery();
    for (const Case& c : utf8Cases)
        EXPECT_EQ(connection.readblob("main", "templates", "mime", 1, c.maximum), c.expected)
            << c.name;

    const std::u16string wide = u"Grüße, Łódź, 日本語, 😀";
    sqlite3_connection windows(MakeUtf16File(wide));
    // The text has 20 units, so the limit (20 - 1) * 2 = 38 bytes ends between the halves of the
    // emoji. The lone first half must be dropped, which removes the emoji's 4 bytes from the
    // expected UTF-8. A limit of 5 bytes likewise holds two whole units and a stray byte.
    const int units = static_cast<int>(wide.size()); // the last two are one surrogate pair
    const Case utf16Cases[] = {
        {"whole", 10240, NonAscii},
        {"two units", 4, "Gr"},
        {"odd byte count", 5, "Gr"},
        {"inside the last pair", (units - 1) * 2, NonAscii.substr(0, NonAscii.size() - 4)},
    };
    for (const Case& c : utf16Cases)
        EXPECT_EQ(windows.readblob("main", "templates", "mime", 1, c.maximum), c.expected)
            << c.name;
}

TEST(Sqlite3Text, ReadBlobStopsAtZeroAndReportsMissingCells)
{
    sqlite3_connection connection(":memory:");
    connection.executenonquery("CREATE TABLE t (id INTEGER PRIMARY KEY, mime BLOB);");
    sqlite3_command insert(connection, "INSERT INTO t (mime) VALUES (?);");
    // The length 9 counts "head", the zero and "tail", so the whole value is stored. readblob
    // still ends at the zero, whereas executestring on a bound text keeps what follows it.
    insert.bind(1, std::string("head\0tail", 9));
    insert.executenonquery();
    connection.executenonquery("INSERT INTO t (mime) VALUES (NULL);");

    EXPECT_EQ(connection.readblob("main", "t", "mime", 1, 100), "head");
    // Row 2 exists but holds NULL, and row 99 does not exist. SQLite cannot open a blob on either,
    // and both give the same message.
    for (std::int64_t row : {2, 99}) {
        try {
            connection.readblob("main", "t", "mime", row, 100);
            ADD_FAILURE() << "row " << row;
        } catch (const database_error& error) {
            EXPECT_STREQ(error.what(), "Unable to open blob field for reading.");
        }
    }
}

TEST(Sqlite3Text, SplitFunction)
{
    struct Case {
        const char* text;
        const char* separators;
        int index;
        const char* expected;
    };
    // The separators are a set of characters, and runs of them yield no empty tokens: " a  b " has
    // just the tokens a (0) and b (1). An index outside the tokens gives the empty text. Without
    // separators the whole text is token 0.
    const Case cases[] = {
        {" a  b ", " ", 0, "a"},
        {" a  b ", " ", 1, "b"},
        {"a b", " ", 2, ""},
        {"a b", " ", -1, ""},
        {"a b", " ", 1000, ""},
        {" ,; ", " ,;", 0, ""},
        {"", " ", 0, ""},
        {"one,two;three", ",;", 2, "three"},
        {"whole text", "", 0, "whole text"},
        {"whole text", "", 1, ""},
        {"Grüße Łódź", " ", 1, "Łódź"},
        {"aébéc", "é", 1, "b"},      // a separator of two bytes
        {"日本,語", ",", 0, "日本"}, // tokens whose bytes share lead bytes with nothing
        {"xÿy", "ß", 0, "xÿy"},      // ß and ÿ share their first byte
    };
    sqlite3_connection connection(":memory:");
    // Functions belong to one connection and are looked up when a statement is prepared, so
    // registration has to come before the first command that uses split.
    connection.registersplit();
    for (const Case& c : cases) {
        sqlite3_command command(connection, "SELECT split(?, ?, ?);");
        command.bind(1, c.text);
        command.bind(2, c.separators);
        command.bind(3, c.index);
        EXPECT_EQ(command.executestring(), c.expected)
            << "split('" << c.text << "', '" << c.separators << "', " << c.index << ")";
    }

    // NULL separators count as none, so the whole text comes back, and a NULL index counts as 0.
    // The first column tests IS NOT NULL inside SQL because getstring would turn a NULL into the
    // empty text and hide the difference.
    sqlite3_command nulls(connection, "SELECT split(NULL, NULL, NULL) IS NOT NULL, "
                                      "split('a b', NULL, 0), split('a b', ' ', NULL);");
    sqlite3x::sqlite3_reader reader = nulls.executereader();
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getint(0), 1) << "the empty text, not NULL";
    EXPECT_EQ(reader.getstring(1), "a b");
    EXPECT_EQ(reader.getstring(2), "a");
    // The function takes exactly three arguments, so the call with two already fails while the
    // command is being prepared.
    EXPECT_THROW(sqlite3_command(connection, "SELECT split('a', ' ');"), database_error);
}
