// The help pages, written at build time from one text file per topic and tutorial
// ("<folder>/<name>.txt"). A text's first line is the page's title; the rest is blocks parted by
// blank lines:
//   "## Heading"                   a heading
//   "- Label: what it does" lines  a list; the label before ": " is set in bold
//   "1. Step" lines                a numbered list of steps
//   anything else                  a paragraph
// and "[[NAME]]" anywhere links the page of that topic or tutorial under its title. A label of a
// window as the window shows it (a field, button, tab, menu command or column) is set in braces,
// so that the tests can find it in the window: "{Label}" in the page's own window, "{Label@NAME}"
// in the window of topic NAME; "{File > New}" names a menu command by its path. A tutorial has no
// window of its own, so each of its labels names its window.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A text that is missing, not UTF-8, without a title or linking an unknown page. The message
// names the file and the cause.
class HelpTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A window label that a help text names; `topic` is empty for the page's own window.
struct HelpLabel {
    std::string label;
    std::string topic;
    bool operator==(const HelpLabel&) const = default;
};

// The labels the text of that page names, in their order, or HelpTextError as the pages' writer
// refuses the text.
std::vector<HelpLabel> ReadHelpLabels(const std::filesystem::path& textsFolder,
                                      const std::string& page);

// Writes the contents page (kHelpContentsPage) and one page per help topic and per tutorial into
// `pagesFolder`, from the texts in `textsFolder`. Throws HelpTextError for a bad text before
// writing anything, and std::runtime_error when a page cannot be written.
void WriteHelpPages(const std::filesystem::path& textsFolder,
                    const std::filesystem::path& pagesFolder);
