/*
 * Turns plain help texts into linked HTML pages. ReadHelpTexts loads them all, TitlesOf maps page
 * names to titles, and PageBody renders one text: BodyHtml cuts it into blocks, BlockHtml chooses
 * the markup, InlineHtml sets links and labels. The titles must be complete before a page is
 * rendered, because a link shows its target's title and an unlisted name is an error.
 * ReadHelpLabels runs the same rendering to collect labels, so a page obeys the same rules there
 * as in WriteHelpPages.
 */
#include "gui/help/HelpPages.h"

#include "gui/help/HelpTopics.h"
#include "utility/html/HtmlEscape.h"
#include "utility/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

struct HelpText {
    std::string title;
    std::vector<std::string> lines; // after the title
};

// Every page's name with its text, topics first, then tutorials.
using HelpTexts = std::vector<std::pair<std::string, HelpText>>;

// A text file is small; anything near this is not a help text.
constexpr std::uintmax_t kMaxHelpTextBytes = 256 * 1024;

HelpText ReadHelpText(const std::filesystem::path& file)
{
    // With the error code, a missing file ends in HelpTextError instead of a filesystem exception.
    // An empty file yields no line, so its title stays empty and the last test refuses it.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        throw HelpTextError(file.string() + ": the help text is missing");
    if (size > kMaxHelpTextBytes)
        throw HelpTextError(file.string() + ": the help text is larger than 256 KB");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string content = bytes.str();
    if (!IsValidUtf8(content))
        throw HelpTextError(file.string() + ": the help text is not UTF-8");
    HelpText text;
    std::istringstream stream(content);
    std::string line;
    for (bool first = true; std::getline(stream, line); first = false) {
        // Binary reading keeps the carriage return of a CRLF ending. If it stayed, BodyHtml would
        // not see an empty line as blank, and neighbouring blocks would run together.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first)
            text.title = line;
        else
            text.lines.push_back(line);
    }
    if (text.title.find_first_not_of(" \t") == std::string::npos)
        throw HelpTextError(file.string() + ": the first line, the page's title, is empty");
    return text;
}

HelpTexts ReadHelpTexts(const std::filesystem::path& folder)
{
    HelpTexts texts;
    // ContentsHtml counts on this order: it takes the first HelpTopics().size() entries as windows
    // and the rest as tutorials.
    for (const HelpTopic& topic : HelpTopics())
        texts.emplace_back(topic.name, ReadHelpText(folder / (std::string(topic.name) + ".txt")));
    for (const HelpTutorial& tutorial : HelpTutorials())
        texts.emplace_back(tutorial.topic,
                           ReadHelpText(folder / (std::string(tutorial.topic) + ".txt")));
    return texts;
}

using TitleOfPage = std::map<std::string, std::string>;

std::string PageLink(const std::string& name, const std::string& title)
{
    return "<a href=\"" + EscapeHtml(HelpTopicPage(name)) + "\">" + EscapeHtml(title) + "</a>";
}

bool IsTopic(const std::string& name)
{
    for (const HelpTopic& topic : HelpTopics())
        if (name == topic.name)
            return true;
    return false;
}

// What the writing of one page needs beside its text.
struct PageContext {
    const TitleOfPage& titles;
    std::string file;               // named in errors
    bool tutorial;                  // no window of its own
    std::vector<HelpLabel>* labels; // receives the labels named, when given
};

// "Label" or "Label@TOPIC" between braces.
HelpLabel ParseLabel(const std::string& inner, const PageContext& context)
{
    // The last @ parts label from window, so a label may hold one itself: "a@b@IDD_WAIT" gives
    // "a@b" and "IDD_WAIT". Without an @, substr takes the whole text and the topic stays empty. A
    // trailing @ also leaves the topic empty, but IsTopic then refuses it.
    const std::size_t at = inner.rfind('@');
    HelpLabel label{inner.substr(0, at), at == std::string::npos ? "" : inner.substr(at + 1)};
    if (label.label.find_first_not_of(' ') == std::string::npos)
        throw HelpTextError(context.file + ": a label in braces is empty: {" + inner + "}");
    if (at != std::string::npos && !IsTopic(label.topic))
        throw HelpTextError(context.file + ": the label {" + inner +
                            "} names the unknown window \"" + label.topic + "\"");
    if (at == std::string::npos && context.tutorial)
        throw HelpTextError(context.file + ": the label {" + inner +
                            "} names no window; a tutorial has none of its own");
    return label;
}

// Escapes a line of text, turns its "[[NAME]]" into links and sets its "{Label}" in bold.
std::string InlineHtml(const std::string& line, const PageContext& context)
{
    std::string html;
    std::size_t position = 0;
    for (;;) {
        const std::size_t link = line.find("[[", position);
        const std::size_t brace = line.find('{', position);
        // npos is the largest value, so this finds the nearer opening mark even when the other is
        // absent. With neither, open is npos and the rest of the line is plain text.
        const bool isLink = link < brace;
        const std::size_t open = std::min(link, brace);
        if (open == std::string::npos) {
            html += EscapeHtml(line.substr(position));
            return html;
        }
        // In "See [[IDD_WAIT]]." open is 4 and close is 14, so the name is the 8 characters from
        // 6, and the search goes on at 16, the full stop.
        const std::size_t close = line.find(isLink ? "]]" : "}", open);
        if (close == std::string::npos)
            throw HelpTextError(context.file + ": \"" + (isLink ? "[[" : "{") +
                                "\" is not closed: " + line);
        html += EscapeHtml(line.substr(position, open - position));
        if (isLink) {
            const std::string name = line.substr(open + 2, close - open - 2);
            const auto target = context.titles.find(name);
            if (target == context.titles.end())
                throw HelpTextError(context.file + ": links the unknown page \"" + name + "\"");
            html += PageLink(name, target->second);
            position = close + 2;
        } else {
            const HelpLabel label = ParseLabel(line.substr(open + 1, close - open - 1), context);
            if (context.labels)
                context.labels->push_back(label);
            html += "<b>" + EscapeHtml(label.label) + "</b>";
            position = close + 1;
        }
    }
}

bool IsStep(const std::string& line)
{
    // "12. Save" is a step; "12." and "1) Save" are not. compare cannot throw, because digits
    // never exceeds the line's size.
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
        ++digits;
    return digits > 0 && line.compare(digits, 2, ". ") == 0;
}

// "Label: text" with a short label sets the label in bold, unless its labels are set already.
std::string ListItemHtml(const std::string& item, const PageContext& context)
{
    // "Name: the sender" splits at 4 into a bold "Name" and the text from 6. A link or brace
    // before the colon sends the item to InlineHtml whole: a split could part an opening mark from
    // its closing one, which InlineHtml refuses.
    const std::size_t colon = item.find(": ");
    if (colon == std::string::npos || colon > 60 || item.find("[[") < colon ||
        item.find('{') < colon)
        return InlineHtml(item, context);
    return "<b>" + InlineHtml(item.substr(0, colon), context) +
           "</b>: " + InlineHtml(item.substr(colon + 2), context);
}

// The block must not be empty, since its first line decides its kind; BodyHtml passes only filled
// blocks.
std::string BlockHtml(const std::vector<std::string>& block, const PageContext& context)
{
    const std::string& first = block.front();
    if (first.starts_with("## "))
        return "<h2>" + InlineHtml(first.substr(3), context) + "</h2>\n";
    const bool list = first.starts_with("- ");
    if (list || IsStep(first)) {
        std::string html = list ? "<ul>\n" : "<ol>\n";
        for (const std::string& line : block) {
            // Each line of a list must carry the marker of its kind, so an item cannot be wrapped
            // onto a second line.
            if (list != line.starts_with("- ") || (!list && !IsStep(line)))
                throw HelpTextError(context.file +
                                    ": a list mixes \"- \" items and numbered steps: " + line);
            // Cutting after the first space removes either marker: "- Save" is kept from 2, "12.
            // Save" from 4. The written number is dropped and each block starts a new list, so a
            // blank line between steps restarts the count at 1.
            const std::string item = line.substr(line.find(' ') + 1);
            html += "<li>" + ListItemHtml(item, context) + "</li>\n";
        }
        return html + (list ? "</ul>\n" : "</ol>\n");
    }
    std::string text;
    // Lines are joined before InlineHtml sees them, so a label in braces may run over a line
    // break.
    for (const std::string& line : block)
        text += (text.empty() ? "" : " ") + line;
    return "<p>" + InlineHtml(text, context) + "</p>\n";
}

std::string BodyHtml(const HelpText& text, const PageContext& context)
{
    std::string html;
    std::vector<std::string> block;
    for (const std::string& line : text.lines) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            if (!block.empty())
                html += BlockHtml(block, context);
            block.clear();
        } else {
            block.push_back(line);
        }
    }
    if (!block.empty())
        html += BlockHtml(block, context);
    return html;
}

void WritePage(const std::filesystem::path& file, const std::string& title,
               const std::string& body)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\" /><title>"
        << EscapeHtml(title) << "</title></head>\n<body>\n<h1>" << EscapeHtml(title) << "</h1>\n"
        << body << "</body></html>\n";
    // Closing flushes what is still buffered, so that a write failing only then is caught by the
    // test below.
    out.close();
    if (!out)
        throw std::runtime_error(file.string() + ": the help page cannot be written");
}

std::string ContentsHtml(const HelpTexts& texts)
{
    const std::size_t topicCount = HelpTopics().size();
    // Windows by title, so that a reader finds one by what it is called.
    std::map<std::string, std::string> windows;
    // The name in the key keeps two windows with the same title apart; by title alone, emplace
    // would drop the second. The newline sorts before printable characters, so "List" comes before
    // "List 2".
    for (std::size_t index = 0; index < topicCount; ++index)
        windows.emplace(texts[index].second.title + '\n' + texts[index].first,
                        PageLink(texts[index].first, texts[index].second.title));
    std::string html = "<h2>Getting started tutorials</h2>\n<ul>\n";
    for (std::size_t index = topicCount; index < texts.size(); ++index)
        html += "<li>" + PageLink(texts[index].first, texts[index].second.title) + "</li>\n";
    html += "</ul>\n<h2>Windows and dialogs</h2>\n<ul>\n";
    for (const auto& [key, link] : windows)
        html += "<li>" + link + "</li>\n";
    return html + "</ul>\n";
}

} // namespace

namespace {

TitleOfPage TitlesOf(const HelpTexts& texts)
{
    TitleOfPage titles;
    for (const auto& [name, text] : texts)
        titles.emplace(name, text.title);
    return titles;
}

// The text of each page, rendered; the labels it names go to `labels` when given.
std::string PageBody(const std::filesystem::path& textsFolder, const std::string& name,
                     const HelpText& text, const TitleOfPage& titles,
                     std::vector<HelpLabel>* labels = nullptr)
{
    // A name that is no topic counts as a tutorial, which makes ParseLabel demand a window for
    // each label. The path serves only the error messages.
    const PageContext context{titles, (textsFolder / (name + ".txt")).string(), !IsTopic(name),
                              labels};
    return BodyHtml(text, context);
}

} // namespace

std::vector<HelpLabel> ReadHelpLabels(const std::filesystem::path& textsFolder,
                                      const std::string& page)
{
    // Every text is read and must pass ReadHelpText, but only the asked page is rendered, so a bad
    // link in another text does not throw here. An unknown page gives an empty list.
    const HelpTexts texts = ReadHelpTexts(textsFolder);
    const TitleOfPage titles = TitlesOf(texts);
    std::vector<HelpLabel> labels;
    for (const auto& [name, text] : texts)
        if (name == page)
            PageBody(textsFolder, name, text, titles, &labels);
    return labels;
}

void WriteHelpPages(const std::filesystem::path& textsFolder,
                    const std::filesystem::path& pagesFolder)
{
    const HelpTexts texts = ReadHelpTexts(textsFolder);
    const TitleOfPage titles = TitlesOf(texts);
    // Runs parallel to texts, index for index. Rendering everything before the folder is touched
    // keeps a bad text from leaving a half-written set; a failed write can still leave some pages
    // new and others old or absent.
    std::vector<std::string> bodies;
    for (const auto& [name, text] : texts)
        bodies.push_back(PageBody(textsFolder, name, text, titles) + "<p><a href=\"" +
                         kHelpContentsPage + "\">Contents</a></p>\n");
    std::filesystem::create_directories(pagesFolder);
    for (std::size_t index = 0; index < texts.size(); ++index)
        WritePage(pagesFolder / HelpTopicPage(texts[index].first), texts[index].second.title,
                  bodies[index]);
    WritePage(pagesFolder / kHelpContentsPage, "Pursuivo Help", ContentsHtml(texts));
}
