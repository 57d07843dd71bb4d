#include "clicktracking/LinkDocumentReader.h"

#include "clicktracking/LinkCollection.h"
#include "clicktracking/LinkFile.h"

#include "utility/runtime/ZqkException.h"
#include "utility/text/Charsets.h"
#include "utility/text/Utf8.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

namespace LinkTracker {

namespace {

constexpr std::string_view kCollectionElement = "LinkTracker-LinkCollection";
constexpr std::string_view kLinkElement = "LinkTracker-Link";
// How a link element begins in the text; a closing tag does not.
constexpr std::string_view kLinkElementStart = "<LinkTracker-Link";

struct ReaderFree {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderFree>;

std::string_view Text(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The values of the link element the reader is on; false when a number is none. The reader's
// texts last only until it moves on.
bool ReadLink(xmlTextReader* reader, CLink& link)
{
    std::string id, url, remoteId, impressions, clicks;
    for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1;
         more = xmlTextReaderMoveToNextAttribute(reader)) {
        const std::string_view name = Text(xmlTextReaderConstName(reader));
        const std::string_view value = Text(xmlTextReaderConstValue(reader));
        if (name == "id")
            id = value;
        else if (name == "url")
            url = value;
        else if (name == "remote-id")
            remoteId = value;
        else if (name == "impressions")
            impressions = value;
        else if (name == "clicks")
            clicks = value;
    }
    xmlTextReaderMoveToElement(reader);
    const std::optional<std::int32_t> impressionCount = ReadStoredNumber(impressions);
    const std::optional<std::int32_t> clickCount = ReadStoredNumber(clicks);
    if (!impressionCount || !clickCount)
        return false;
    link = CLink(std::move(id), std::move(url), *impressionCount, *clickCount);
    link.SetRemoteId(std::move(remoteId));
    return true;
}

// How many link elements a text may hold at most, counted as its pieces go by: an upper bound
// of the links, so that their list is made once. Growing it by doubling would move every link
// read so far each time and keep two lists at the top.
class LinkElementCount {
public:
    void Add(std::string_view piece)
    {
        std::string text = std::move(carried_);
        text.append(piece);
        for (std::size_t at = text.find(kLinkElementStart); at != std::string::npos;
             at = text.find(kLinkElementStart, at + kLinkElementStart.size()))
            ++count_;
        // Too short to hold a whole start, so never counted twice.
        carried_ = text.substr(text.size() - std::min(text.size(), kLinkElementStart.size() - 1));
    }
    std::size_t Count() const { return count_; }

private:
    std::string carried_;
    std::size_t count_ = 0;
};

// Whether a text is UTF-8, its pieces checked as they go by: a character cut between two pieces
// is checked whole with the next one.
class Utf8Check {
public:
    bool Add(std::string_view piece)
    {
        std::string text = std::move(unfinished_);
        text.append(piece);
        const std::size_t tail = UnfinishedTail(text);
        valid_ = valid_ && IsValidUtf8(std::string_view(text).substr(0, text.size() - tail));
        unfinished_ = text.substr(text.size() - tail);
        return valid_;
    }
    bool Valid() const { return valid_ && unfinished_.empty(); }

private:
    // The bytes at the end that begin a character whose other bytes are still to come.
    static std::size_t UnfinishedTail(std::string_view text)
    {
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const unsigned char byte = static_cast<unsigned char>(text[text.size() - back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
        return 0;
    }

    std::string unfinished_;
    bool valid_ = true;
};

// libxml2's reading of the file.
int ReadFromFile(void* file, char* buffer, int size)
{
    const ssize_t count = static_cast<BoundedLinkFile*>(file)->Read(buffer, std::size_t(size));
    return count < 0 ? -1 : static_cast<int>(count);
}

int LeaveFileOpen(void*)
{
    return 0;
}

// No network, no entity expansion: the file is data, never a reason to fetch or grow anything.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Reads to the end even after the last link: a document that is not well-formed further on is
// refused whole, as the object stream refuses it. False when it is not well-formed.
bool ReadLinks(xmlTextReader* reader, LinkDocument& document, bool& collectionFirst)
{
    bool firstChildSeen = false;
    bool collecting = false;
    int result = 0;
    while ((result = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
            continue;
        const int depth = xmlTextReaderDepth(reader);
        const std::string_view name = Text(xmlTextReaderConstName(reader));
        if (depth == 1) {
            if (!firstChildSeen)
                collectionFirst = name == kCollectionElement;
            collecting = !firstChildSeen && collectionFirst;
            firstChildSeen = true;
        } else if (depth == 2 && collecting) {
            CLink link;
            if (name != kLinkElement) {
                collecting = false;
            } else if (!ReadLink(reader, link)) {
                document.badNumber = true;
                collecting = false;
            } else {
                document.links.push_back(std::move(link));
            }
        }
    }
    return result == 0;
}

} // namespace

LinkDocument ReadLinkDocument(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        ThrowZqkException(kLoadErrorText, 0);
    Reader reader(xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                     kParseOptions));
    LinkElementCount count;
    count.Add(text);
    LinkDocument document;
    document.links.reserve(count.Count());
    bool collectionFirst = false;
    if (!reader || !ReadLinks(reader.get(), document, collectionFirst) || !collectionFirst)
        ThrowZqkException(kLoadErrorText, 0);
    return document;
}

// Two passes over the file: the first says whether it is UTF-8 and how many links it may hold,
// the second reads them. Only a file in the legacy code page is held whole, to be converted.
LinkDocument ReadLinkDocument(BoundedLinkFile& file)
{
    LinkElementCount count;
    Utf8Check utf8;
    file.ScanRest([&](std::string_view piece) {
        count.Add(piece);
        return utf8.Add(piece);
    });
    file.Rewind();
    if (!utf8.Valid())
        return ReadLinkDocument(UndeclaredTextToUtf8(file.ReadRest()));
    Reader reader(
        xmlReaderForIO(&ReadFromFile, &LeaveFileOpen, &file, nullptr, "UTF-8", kParseOptions));
    LinkDocument document;
    document.links.reserve(count.Count());
    bool collectionFirst = false;
    const bool wellFormed = reader && ReadLinks(reader.get(), document, collectionFirst);
    if (file.PassedTheBound())
        file.ThrowTooLarge();
    if (!wellFormed || !collectionFirst)
        ThrowZqkException(kLoadErrorText, 0);
    return document;
}

} // namespace LinkTracker
