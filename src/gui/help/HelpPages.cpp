#include "gui/help/HelpPages.h"

#include "gui/help/HelpTopics.h"
#include "utility/html/HtmlEscape.h"
#include "utility/text/Utf8.h"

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

// Escapes a line of text and turns its "[[NAME]]" into links.
std::string InlineHtml(const std::string& line, const TitleOfPage& titles, const std::string& page)
{
    std::string html;
    std::size_t position = 0;
    for (;;) {
        const std::size_t open = line.find("[[", position);
        const std::size_t close = open == std::string::npos ? open : line.find("]]", open);
        if (close == std::string::npos) {
            html += EscapeHtml(line.substr(position));
            return html;
        }
        const std::string name = line.substr(open + 2, close - open - 2);
        const auto target = titles.find(name);
        if (target == titles.end())
            throw HelpTextError(page + ": links the unknown page \"" + name + "\"");
        html += EscapeHtml(line.substr(position, open - position)) +
                PageLink(name, target->second);
        position = close + 2;
    }
}

bool IsStep(const std::string& line)
{
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
        ++digits;
    return digits > 0 && line.compare(digits, 2, ". ") == 0;
}

// "Label: text" with a short label sets the label in bold.
std::string ListItemHtml(const std::string& item, const TitleOfPage& titles,
                         const std::string& page)
{
    const std::size_t colon = item.find(": ");
    if (colon == std::string::npos || colon > 60 || item.find("[[") < colon)
        return InlineHtml(item, titles, page);
    return "<b>" + InlineHtml(item.substr(0, colon), titles, page) + "</b>: " +
           InlineHtml(item.substr(colon + 2), titles, page);
}

std::string BlockHtml(const std::vector<std::string>& block, const TitleOfPage& titles,
                      const std::string& page)
{
    const std::string& first = block.front();
    if (first.starts_with("## "))
        return "<h2>" + InlineHtml(first.substr(3), titles, page) + "</h2>\n";
    const bool list = first.starts_with("- ");
    if (list || IsStep(first)) {
        std::string html = list ? "<ul>\n" : "<ol>\n";
        for (const std::string& line : block) {
            if (list != line.starts_with("- ") || (!list && !IsStep(line)))
                throw HelpTextError(page + ": a list mixes \"- \" items and numbered steps: " +
                                    line);
            const std::string item = line.substr(line.find(' ') + 1);
            html += "<li>" + ListItemHtml(item, titles, page) + "</li>\n";
        }
        return html + (list ? "</ul>\n" : "</ol>\n");
    }
    std::string text;
    for (const std::string& line : block)
        text += (text.empty() ? "" : " ") + line;
    return "<p>" + InlineHtml(text, titles, page) + "</p>\n";
}

std::string BodyHtml(const HelpText& text, const TitleOfPage& titles, const std::string& page)
{
    std::string html;
    std::vector<std::string> block;
    for (const std::string& line : text.lines) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            if (!block.empty())
                html += BlockHtml(block, titles, page);
            block.clear();
        } else {
            block.push_back(line);
        }
    }
    if (!block.empty())
        html += BlockHtml(block, titles, page);
    return html;
}

void WritePage(const std::filesystem::path& file, const std::string& title,
               const std::string& body)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\" /><title>"
        << EscapeHtml(title) << "</title></head>\n<body>\n<h1>" << EscapeHtml(title) << "</h1>\n"
        << body << "</body></html>\n";
    out.close();
    if (!out)
        throw std::runtime_error(file.string() + ": the help page cannot be written");
}

std::string ContentsHtml(const HelpTexts& texts)
{
    const std::size_t topicCount = HelpTopics().size();
    // Windows by title, so that a reader finds one by what it is called.
    std::map<std::string, std::string> windows;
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

void WriteHelpPages(const std::filesystem::path& textsFolder,
                    const std::filesystem::path& pagesFolder)
{
    const HelpTexts texts = ReadHelpTexts(textsFolder);
    TitleOfPage titles;
    for (const auto& [name, text] : texts)
        titles.emplace(name, text.title);
    std::vector<std::string> bodies;
    for (const auto& [name, text] : texts)
        bodies.push_back(BodyHtml(text, titles, (textsFolder / (name + ".txt")).string()) +
                         "<p><a href=\"" + kHelpContentsPage + "\">Contents</a></p>\n");
    std::filesystem::create_directories(pagesFolder);
    for (std::size_t index = 0; index < texts.size(); ++index)
        WritePage(pagesFolder / HelpTopicPage(texts[index].first), texts[index].second.title,
                  bodies[index]);
    WritePage(pagesFolder / kHelpContentsPage, "Pursuivo Help", ContentsHtml(texts));
}
