// Reads every message of the CPython e-mail corpus and of our fixtures with GMime 3 as well, and
// compares what a reader of the message sees: the addresses of From, To, Cc and Reply-To, the
// decoded subject, the parts (type and decoded content) and their number, and the attached files
// (every part that names a file: its name and its exact decoded bytes). The fixtures hold
// messages of our own with non-ASCII text in every place, well-formed and malformed. Where the two
// readings differ on purpose, the difference is listed below with the reason ours is right; any
// other difference, and any listed one that no longer occurs, fails the test.
#include "mime/Message.h"
#include "mime/MimeMultipart.h"
#include "mime/MimeText.h"
#include "support/TestSupport.h"
#include "utility/text/Charsets.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// When this folder does not exist, Messages passes over it and the comparison is skipped.
const std::filesystem::path kPythonCorpus = "/usr/lib/python3.11/test/test_email/data";

// What a reader of a message sees.
struct Reading {
    // A field the message lacks has no entry. Differences takes that as an empty list, so "no Cc"
    // and "a Cc without addresses" compare equal.
    std::map<std::string, std::vector<std::string>> addresses; // field -> "name <address>"
    std::string subject;
    // Sorting makes the comparison independent of the order in which the two sides list their
    // parts; a part that occurs twice still has to occur twice on the other side.
    std::vector<std::string> parts; // "type/subtype: content", sorted
    std::vector<std::string> files; // "name: bytes", sorted
};

// Line ends as LF, white space at the end removed: the stored body of a part loses it.
std::string Normalized(std::string text)
{
    // A CR is dropped only when an LF follows it; a lone CR within the text stays. For example
    // "a\r\nb \r\n" becomes "a\nb": both CRs go, then the last LF and the blank before it.
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n')
            continue;
        result += text[index];
    }
    while (!result.empty() && std::string_view(" \t\r\n").find(result.back()) != std::string::npos)
        result.pop_back();
    return result;
}

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can have for bytes from 0x80 up.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Both readers and Differences go through this one list, so a field added here is read and
// compared on both sides at once.
const char* const kAddressFields[] = {"From", "To", "Cc", "Reply-To"};

// ---- GMime's reading ----

template <typename Object> struct Unref {
    // GMime's objects are reference counted GObjects, so the holder gives back its reference;
    // deleting them as C++ objects would be wrong.
    void operator()(Object* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
// For objects whose reference passes to the caller, as with the "new", "parse" and "construct"
// calls below. What the "get" calls return still belongs to its parent and stays a raw pointer;
// wrapping it would drop a reference that is not ours.
template <typename Object> using GPtr = std::unique_ptr<Object, Unref<Object>>;

// Members of a group are added one by one in the group's place and the group's own name is
// dropped. A null list adds nothing.
void AddGMimeAddresses(InternetAddressList* list, std::vector<std::string>& out)
{
    for (int index = 0; list && index < internet_address_list_length(list); ++index) {
        InternetAddress* address = internet_address_list_get_address(list, index);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            AddGMimeAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)),
                              out);
            continue;
        }
        const char* name = internet_address_get_name(address);
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        out.push_back(std::string(name ? name : "") + " <" + (addr ? addr : "") + ">");
    }
}

// Writing the wrapper to the stream undoes the transfer encoding but converts no charset, so the
// result is the exact bytes of the part. They are copied into the string before the stream, which
// owns the byte array, is released.
std::string GMimeContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// Walks the tree and lists each leaf part that has a non-empty file name. An embedded message is
// no GMimePart, so it is neither listed nor searched. The bytes are not normalized: attached files
// have to match exactly.
void AddGMimeFiles(GMimeObject* object, std::vector<std::string>& files)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int index = 0; index < g_mime_multipart_get_count(multipart); ++index)
            AddGMimeFiles(g_mime_multipart_get_part(multipart, index), files);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    const char* name = g_mime_part_get_filename(GMIME_PART(object));
    if (name && *name)
        files.push_back(std::string(name) + ": " + GMimeContent(GMIME_PART(object)));
}

// Adds one entry per leaf; a multipart adds none itself, just its children. The type name is put
// in lower case because GMime gives it as the message spells it.
void AddGMimeParts(GMimeObject* object, std::vector<std::string>& parts)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    std::string name = Lower(std::string(g_mime_content_type_get_media_type(type)) + "/" +
                             g_mime_content_type_get_media_subtype(type));
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int index = 0; index < g_mime_multipart_get_count(multipart); ++index)
            AddGMimeParts(g_mime_multipart_get_part(multipart, index), parts);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        // An embedded message counts by its presence alone. AddOurParts writes the same marker for
        // message/rfc822 and does not look inside either.
        parts.push_back(name + ": (message)");
        return;
    }
    std::string content;
    if (GMIME_IS_TEXT_PART(object)) {
        // GMime returns newly allocated text, converted to UTF-8 from the part's charset, which
        // the caller must free. It may be null, which is read as empty content.
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
        content = text ? text : "";
        g_free(text);
    } else if (GMIME_IS_PART(object)) {
        content = GMimeContent(GMIME_PART(object));
    }
    parts.push_back(name + ": " + Normalized(content));
}

Reading ReadWithGMime(const std::string& bytes)
{
    Reading reading;
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    // Input that GMime takes for no message gives an empty reading, so whatever our side finds in
    // it shows up as a difference.
    if (!message)
        return reading;
    for (const char* field : kAddressFields) {
        const char* raw = g_mime_object_get_header(GMIME_OBJECT(message.get()), field);
        if (!raw)
            continue;
        // The raw field value goes through GMime's own address parser. A null result still makes
        // an entry for the field, an empty one, which compares like an absent field.
        GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, raw));
        AddGMimeAddresses(list.get(), reading.addresses[field]);
    }
    const char* subject = g_mime_message_get_subject(message.get());
    reading.subject = subject ? subject : "";
    if (GMimeObject* body = g_mime_message_get_mime_part(message.get())) {
        // The tree is walked twice on purpose: a text part with a file name belongs both to the
        // parts, as normalized text, and to the files, as raw bytes.
        AddGMimeParts(body, reading.parts);
        AddGMimeFiles(body, reading.files);
    }
    std::sort(reading.parts.begin(), reading.parts.end());
    std::sort(reading.files.begin(), reading.files.end());
    return reading;
}

// ---- Our reading ----

void AddOurParts(const std::shared_ptr<CMimeEntity>& entity, std::vector<std::string>& parts)
{
    if (auto* multipart = dynamic_cast<const CMimeMultipart*>(entity.get())) {
        for (std::size_t index = 0; index < multipart->GetPartCount(); ++index)
            AddOurParts(multipart->GetPart(index), parts);
        return;
    }
    std::string name = entity->GetMediaType() + "/" + entity->GetMediaSubtype();
    if (name == "message/rfc822") {
        parts.push_back(name + ": (message)");
        return;
    }
    std::string content;
    if (dynamic_cast<const CMimeText*>(entity.get())) {
        // Our model holds one text per kind in a multipart: several text parts of one kind are
        // joined with a separator (the text of each kept whole). Split here to compare them.
        std::string separator = entity->GetMediaSubtype() == "html"
                                    ? "\n<br>\n<hr>\n"
                                    : "\n" + std::string(80, '-') + "\n\n";
        // Each round cuts off the text before the first separator and searches the remainder
        // again: "one", separator, "two" gives "one" in the loop and "two" after it. The last
        // piece is added even when empty, so an empty body still counts as one part.
        std::string body = entity->GetBody();
        for (std::size_t at = body.find(separator); at != std::string::npos;
             at = body.find(separator)) {
            parts.push_back(name + ": " + Normalized(body.substr(0, at)));
            body.erase(0, at + separator.size());
        }
        parts.push_back(name + ": " + Normalized(body));
        return;
    } else {
        ByteVector decoded;
        entity->GetDecodedBody(decoded);
        content.assign(decoded.begin(), decoded.end());
        // A text file is shown as text, as GMime gives text parts.
        std::string charset;
        // Without a charset parameter the bytes are compared as they stand.
        if (entity->GetMediaType() == "text" &&
            entity->GetHeader().GetParameter("Content-Type", "charset", &charset) &&
            !charset.empty())
            content = CharsetToUtf8(content, charset);
    }
    parts.push_back(name + ": " + Normalized(content));
}

Reading ReadWithPursuivo(const std::string& bytes)
{
    Reading reading;
    CMessage message;
    message.Parse(bytes);
    const CMimeHeader& header = message.GetRoot()->GetHeader();
    for (const char* field : kAddressFields) {
        auto found = header.Find(field);
        if (found == header.end())
            continue;
        std::vector<std::string>& out = reading.addresses[field];
        for (const EmailAddress& address : ReadFieldAddresses(*found)) {
            // An entry with neither name nor address is left out, but a name alone is enough to
            // stay: "MAILER DAEMON <>" is kept with its empty address, which is why msg_43.txt is
            // in the list of known differences.
            if (!address.GetAddress().empty() || !address.GetDisplayName().empty())
                out.push_back(address.GetDisplayName() + " <" + address.GetAddress() + ">");
        }
    }
    reading.subject = message.GetSubject();
    AddOurParts(message.GetRoot(), reading.parts);
    for (std::size_t index = 0; index < message.GetAttachmentCount(); ++index) {
        std::shared_ptr<CMimeEntity> part = message.GetAttachment(index);
        std::string name = part->GetFileName();
        // Parts without a name and parts of type "message" are passed over, in line with
        // AddGMimeFiles, which skips unnamed parts and embedded messages.
        if (name.empty() || part->GetMediaType() == "message")
            continue;
        ByteVector bytes;
        part->GetDecodedBody(bytes);
        reading.files.push_back(name + ": " + std::string(bytes.begin(), bytes.end()));
    }
    std::sort(reading.parts.begin(), reading.parts.end());
    std::sort(reading.files.begin(), reading.files.end());
    return reading;
}

// ---- Comparing ----

// Bytes outside printable ASCII as "\xNN", so binary content shows in a report.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            escaped += static_cast<char>(c);
        } else {
            // "\xNN" takes four characters and the closing zero, so it fits. The loop variable is
            // unsigned, which keeps the value within two hex digits; a line break shows as "\x0A".
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            escaped += hex;
        }
    }
    return escaped;
}

// The brackets make empty items and blanks at the edges visible in a report. An empty list gives
// an empty string.
std::string Join(const std::vector<std::string>& items)
{
    std::string joined;
    for (const std::string& item : items)
        joined += "\n    [" + Escaped(item) + "]";
    return joined;
}

// The aspects in which the two readings differ, each with both sides.
std::map<std::string, std::string> Differences(const Reading& ours, const Reading& theirs)
{
    // The keys, which are the field names, "Subject", "parts" and "files", are the aspects that
    // kKnownDifferences refers to. Renaming one here breaks the match with its entries there.
    std::map<std::string, std::string> differences;
    for (const char* field : kAddressFields) {
        auto mine = ours.addresses.count(field) ? ours.addresses.at(field) : std::vector<std::string>();
        auto other =
            theirs.addresses.count(field) ? theirs.addresses.at(field) : std::vector<std::string>();
        if (mine != other)
            differences[field] = "ours:" + Join(mine) + "\n  GMime:" + Join(other);
    }
    if (ours.subject != theirs.subject)
        differences["Subject"] = "ours: [" + ours.subject + "]\n  GMime: [" + theirs.subject + "]";
    if (ours.parts != theirs.parts)
        differences["parts"] = "ours:" + Join(ours.parts) + "\n  GMime:" + Join(theirs.parts);
    if (ours.files != theirs.files)
        differences["files"] = "ours:" + Join(ours.files) + "\n  GMime:" + Join(theirs.files);
    return differences;
}

// A difference that is right on our side: the file, the aspect that differs, and why.
struct KnownDifference {
    // The bare file name without its folder, since the test looks differences up by
    // path.filename().
    std::string file;
    std::string aspect;
    // For the reader of the table; the test itself compares only file and aspect.
    std::string reason;
};

// This text and the next must stay above kKnownDifferences: objects in one source file are
// initialized in order, and the table copies both strings while it is built.
const std::string kUndelimited =
    "a multipart whose body holds no delimiter line is kept whole as one part, so its text stays "
    "readable and is written back as it came; GMime gives no part at all";
const std::string kIsoLabel =
    "text labelled iso-8859-1 is read as windows-1252, as mail programs write it (and browsers "
    "read it): 0x96 is the dash the writer meant, not the invisible control U+0096";

// An entry excuses the whole aspect of its file, not one particular deviation: once "parts" of
// msg_14.txt is listed, a further difference among its parts passes too. A file that differs in
// two aspects needs two entries, as windows-1252-raw-headers.eml has.
const KnownDifference kKnownDifferences[] = {
    {"msg_14.txt", "parts",
     "\"Content-Type: text\" has no subtype: an invalid Content-Type means text/plain in US-ASCII "
     "(RFC 2045 section 5.2), so the text is shown; GMime takes it for application/octet-stream"},
    {"msg_17.txt", "parts", kUndelimited},
    {"msg_19.txt", "parts",
     "a text without any header field: the body after its first empty line is read as text; "
     "GMime reads no message"},
    {"msg_24.txt", "parts",
     "a section of blank lines between two delimiters is no part (it shows nothing); GMime makes "
     "an empty text part of it"},
    {"msg_25.txt", "parts", kUndelimited + " (the boundary parameter is cut to \"bo\")"},
    {"msg_27.txt", "Subject",
     "a fold becomes one blank when the header is unfolded, a TAB after the line break included; "
     "GMime keeps the TAB. The words are the same"},
    {"msg_31.txt", "parts", kUndelimited + " (the declared boundary is not the one used)"},
    {"msg_36.txt", "files",
     "message/external-body only points at a file kept elsewhere (an FTP site, a mail server): it "
     "carries none of the file's bytes and is no attachment; GMime lists the pointer under the "
     "file's name"},
    {"msg_38.txt", "parts",
     "the section that holds only the line \"and \" (no header, no body) is kept as an empty text "
     "part; GMime leaves it out. Neither shows text of it"},
    {"msg_41.txt", "parts", kUndelimited + " (no boundary parameter)"},
    {"msg_43.txt", "From",
     "\"MAILER DAEMON <>\" is kept with its empty address: the null sender tells a bounce; "
     "GMime drops the mailbox"},
    {"generated-malformed-lf.eml", "files",
     "the name stands in the filename parameter of Content-Type, where some mailers put it; we "
     "read "
     "it there, GMime lists the file without a name"},
    {"outlook-related-crlf.eml", "Subject", kIsoLabel},
    {"tricky-addresses-crlf.eml", "Cc",
     "an encoded word is read after the address is (RFC 2047 section 5): the name that decodes to "
     "'\"X\" <other@example.org>' stays the name of real@example.com; GMime makes a second "
     "recipient of it"},
    {"windows-1252-raw-headers.eml", "Subject", kIsoLabel},
    {"windows-1252-raw-headers.eml", "parts",
     "8-bit text without a charset that is no UTF-8 is read in the legacy code page "
     "(windows-1252), as the Windows program wrote it; GMime shows U+FFFD for each byte"},
};

std::vector<std::filesystem::path> Messages()
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(kPythonCorpus)) {
        for (const auto& entry : std::filesystem::directory_iterator(kPythonCorpus)) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for the prefix "msg_" and leaves other files in the folder out.
            if (entry.path().filename().string().rfind("msg_", 0) == 0)
                files.push_back(entry.path());
        }
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(testsupport::FixturePath("mime/messages")))
        files.push_back(entry.path());
    // Directory iteration has no defined order; sorting keeps failure reports in the same order
    // from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// GMime has to be initialized before its first use, so this is done once for the suite and undone
// after its last test.
class GMimeDifferential : public testing::Test {
protected:
    static void SetUpTestSuite() { g_mime_init(); }
    static void TearDownTestSuite() { g_mime_shutdown(); }
};

TEST_F(GMimeDifferential, ReadersSeeTheSameMessages)
{
    // Without the corpus the known differences of its msg_ files would not occur, and the closing
    // check would report each of them as no longer needed. So the whole test is skipped, our own
    // fixtures included.
    if (!std::filesystem::is_directory(kPythonCorpus))
        GTEST_SKIP() << "libpython3.11-testsuite is not installed (scripts/packages.txt)";
    std::set<std::pair<std::string, std::string>> known;
    for (const KnownDifference& difference : kKnownDifferences)
        known.insert({difference.file, difference.aspect});
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::filesystem::path> files = Messages();
    // Keeps the test from passing on an empty or partly filled folder, where there would be little
    // to compare.
    ASSERT_GE(files.size(), 59u);
    for (const auto& path : files) {
        std::string name = path.filename().string();
        std::string bytes = testsupport::ReadFileBytes(path);
        for (const auto& [aspect, text] : Differences(ReadWithPursuivo(bytes), ReadWithGMime(bytes))) {
            seen.insert({name, aspect});
            // EXPECT rather than ASSERT, so one run reports the unlisted differences of all
            // messages, each with both readings.
            EXPECT_TRUE(known.count({name, aspect}))
                << name << " " << aspect << " differs:\n  " << text;
        }
    }
    // The check in the other direction: an entry whose difference did not occur fails the test, so
    // the table cannot go on excusing something that has changed.
    for (const auto& [file, aspect] : known)
        EXPECT_TRUE(seen.count({file, aspect})) << file << " " << aspect << " now agrees: drop it";
}

} // namespace
