/*
 * Checks that a page can be loaded, changed through its element and attribute objects and written
 * back without losing its meaning. HtmlPage parses the text; GetImages, FindAttributes and similar
 * calls hand out objects, and a SetValue on one shows up in the next GetHtml. As the writer may
 * change letter case and quoting, the large test compares both sides through Canonical, which
 * parses them with libxml2 into a normal form. StripAboutPrefix is tested alone and again through
 * the links in written pages.
 */
#include "utility/html/AboutPrefix.h"
#include "utility/html/HtmlPage.h"
#include "utility/runtime/LastError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Replaces the first occurrence. A text that is not found fails the test, so an expectation cannot
// silently go stale when the fixture changes.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    std::size_t position = text.find(from);
    EXPECT_NE(position, std::string::npos) << from;
    if (position != std::string::npos)
        text.replace(position, from.size(), to);
    return text;
}

void AppendCanonical(std::string& out, const xmlNode* node);

// What a page means, independent of how it is written: elements with their attributes sorted,
// texts with runs of white space made one blank, comments.
std::string Canonical(const std::string& html)
{
    // Recovery mode builds a tree even from faulty HTML, and the other two flags keep the parser
    // from printing its complaints. Naming UTF-8 stops it from guessing the encoding.
    htmlDocPtr document =
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    std::string out;
    AppendCanonical(out, xmlDocGetRootElement(document));
    // The tree belongs to this function; out holds copies, so it outlives the tree.
    xmlFreeDoc(document);
    return out;
}

void AppendCanonical(std::string& out, const xmlNode* node)
{
    // libxml2 uses a null pointer for missing text, from which a std::string must not be built.
    auto text = [](const xmlChar* value) {
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    if (node->type == XML_ELEMENT_NODE) {
        std::vector<std::pair<std::string, std::string>> attributes;
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            // The value arrives with its references decoded in a newly allocated string. It is
            // copied first and then has to be released with xmlFree.
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
            attributes.emplace_back(text(attribute->name), text(value));
            xmlFree(value);
        }
        // Attribute order carries no meaning in HTML, so sorting keeps a different order from
        // counting as a change.
        std::sort(attributes.begin(), attributes.end());
        out += "<" + text(node->name);
        for (const auto& [name, value] : attributes)
            out += " " + name + "=[" + value + "]";
        out += ">";
        for (const xmlNode* child = node->children; child; child = child->next)
            AppendCanonical(out, child);
        out += "</" + text(node->name) + ">";
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        std::string content;
        for (char c : text(node->content)) {
            bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
            // A blank is kept if it comes first or follows a character other than a blank. From "a
            // \n b" the first blank stays, the line break and the second blank are dropped, and "a
            // b" results. The check for empty content also guards back().
            if (!blank || content.empty() || content.back() != ' ')
                content += blank ? ' ' : c;
        }
        out += content;
    } else if (node->type == XML_COMMENT_NODE) {
        out += "<!--" + text(node->content) + "-->";
    }
}

// Uses EXPECT_TRUE because the ASSERT macros need a function that returns void.
std::string ReadBack(HtmlPage& page)
{
    std::string html;
    EXPECT_TRUE(page.GetHtml(&html)) << GetLastErrorMessage();
    return html;
}

// After "about:" a following "blank" goes too, even at the start of a longer name:
// "about:blankpage.htm" becomes "page.htm". Escapes are decoded only when the prefix was there, so
// the "%20" in the https address stays. "%zz", "%00" and the cut-off "%4" are left as they are.
TEST(StripAboutPrefix, CleansTargetsAnEngineResolvedAgainstAnEmptyPage)
{
    const std::pair<std::string, std::string> cases[] = {
        {"about:blank#top", "#top"},
        {"about:page%20one.htm", "page one.htm"},
        {"about:blankpage.htm", "page.htm"},
        {"https://example.org/a%20b", "https://example.org/a%20b"}, // no prefix: unchanged
        {"About:x%20y", "About:x%20y"},                             // the prefix compares with case
        {"about:100%", "100%"},                                     // malformed escapes stay
        {"about:%zz%00%4", "%zz%00%4"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(StripAboutPrefix(input), expected) << input;
}

TEST(HtmlPage, NewsletterKeepsItsMeaningWhenAPictureAndABackgroundChange)
{
    const std::string original =
        testsupport::ReadFileBytes(testsupport::FixturePath("utility/newsletter.html"));
    HtmlPage page;
    ASSERT_TRUE(page.Load(original)) << GetLastErrorMessage();

    std::vector<HtmlElement> images;
    ASSERT_TRUE(page.GetImages(images));
    ASSERT_EQ(images.size(), 2u);
    bool sourceChanged = false;
    for (HtmlAttribute& attribute : images[0].GetAttributes()) {
        if (attribute.GetName() == "src") {
            EXPECT_EQ(attribute.GetValue(), "images/logo.png");
            // The value is given unescaped. In the written page "&" becomes "&amp;" and "$" stays,
            // as the expected text further down shows.
            attribute.SetValue("cid:LOGO$01&x");
            sourceChanged = true;
        }
    }
    EXPECT_TRUE(sourceChanged);

    std::vector<HtmlAttribute> backgrounds;
    // The name is matched without regard to case, and the flag leaves out attributes with an empty
    // value.
    ASSERT_TRUE(page.FindAttributes("BACKGROUND", true, backgrounds));
    ASSERT_EQ(backgrounds.size(), 2u); // the empty one on the inner table is left out
    EXPECT_EQ(backgrounds[0].GetValue(), "images/paper.jpg");
    EXPECT_EQ(backgrounds[1].GetValue(), "images/frame.png");
    backgrounds[0].SetValue("cid:PAPER");

    std::vector<HtmlStyleSheet> sheets;
    ASSERT_TRUE(page.GetStyleSheets(sheets));
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].GetHref(), "css/news.css");
    // An embedded style block is listed as a sheet too, but has no link.
    EXPECT_FALSE(sheets[1].IsLinked());

    const std::string html = ReadBack(page);
    // Links cleaned, the merge field and the query left as the author wrote them.
    std::string expected = Replaced(original, "about:blank#events", "#events");
    expected = Replaced(expected, "about:page%20one.htm", "page one.htm");
    expected = Replaced(expected, "SRC=\"images/logo.png\"", "SRC=\"cid:LOGO$01&amp;x\"");
    expected = Replaced(expected, "BACKGROUND=\"images/paper.jpg\"", "BACKGROUND=\"cid:PAPER\"");
    // The expectation is the original text with the same edits applied by hand, so every other
    // difference in meaning between the two pages shows up here.
    EXPECT_EQ(Canonical(html), Canonical(expected));
    // The direct searches cover what Canonical could hide, since it decodes references. The braces
    // must not be escaped as in a URL, the script must keep its bare "<" and "&&", and the
    // accented letter must stay as UTF-8 bytes.
    EXPECT_NE(html.find("href=\"{unsubscribe_url}\""), std::string::npos) << html;
    EXPECT_NE(html.find("if (a < b && c) { track(); }"), std::string::npos) << html;
    EXPECT_NE(html.find("caf\xC3\xA9"), std::string::npos);
    EXPECT_EQ(html.rfind("<html", 0), 0u) << "the document type is not part of the root";

    // A second reading of the lists gives each object once, and the changes stay.
    ASSERT_TRUE(page.GetImages(images));
    EXPECT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].GetAttribute("Src").value_or(""), "cid:LOGO$01&x");
    // Writing the page must not alter it, so a second reading gives the same text.
    EXPECT_EQ(ReadBack(page), html);
}

TEST(HtmlPage, BodyElementsAndAttributesOfSmallPages)
{
    HtmlPage page;
    std::vector<HtmlElement> elements;
    ASSERT_TRUE(page.Load("<html><body></body></html>"));
    ASSERT_TRUE(page.GetBodyElements(elements));
    EXPECT_TRUE(elements.empty());

    // Loading again replaces the former page, and a fragment gets its html and body elements
    // added. The list below follows document order, with "b" directly after the "p" that holds it.
    ASSERT_TRUE(page.Load("<p>One <b>two</b></p><div><span>x</span></div>"));
    ASSERT_TRUE(page.GetBodyElements(elements));
    std::vector<std::string> tags;
    for (const HtmlElement& element : elements)
        tags.push_back(element.GetTagName());
    EXPECT_EQ(tags, (std::vector<std::string>{"p", "b", "div", "span"}));

    ASSERT_TRUE(page.Load(""));
    // Empty input still counts as a loaded page, unlike an object on which Load was not called.
    EXPECT_EQ(ReadBack(page), "<html><body></body></html>");

    ASSERT_TRUE(page.Load("<a name=x>no target</a><a HREF='about:blank#top'>t</a>"));
    std::vector<HtmlAttribute> targets;
    ASSERT_TRUE(page.FindAttributes("href", false, targets));
    ASSERT_EQ(targets.size(), 1u);
    ASSERT_TRUE(page.GetBodyElements(elements));
    ASSERT_EQ(elements.size(), 2u);
    std::string target;
    EXPECT_FALSE(GetElementAttribute(elements[0], "href", &target));
    ASSERT_TRUE(GetElementAttribute(elements[1], "Href", &target));
    // The attribute still gives the value as it was loaded; the prefix disappears in the text from
    // GetHtml, as the next check shows.
    EXPECT_EQ(target, "about:blank#top");
    EXPECT_EQ(ReadBack(page), "<html><body><a name=\"x\">no target</a><a href=\"#top\">t</a>"
                              "</body></html>");
}

TEST(HtmlPage, BodyChildrenAreTheDirectElementsWithTheirInnerText)
{
    HtmlPage page;
    std::vector<HtmlElement> children;
    ASSERT_TRUE(page.Load("<html><body>text <p>One <b>two</b> &amp; three</p><div> </div>"
                          "</body></html>"));
    ASSERT_TRUE(page.GetBodyChildren(children));
    ASSERT_EQ(children.size(), 2u) << "the <b> inside <p> and the loose text are no children";
    EXPECT_EQ(children[0].GetTagName(), "p");
    EXPECT_EQ(children[0].GetInnerText(), "One two & three");
    EXPECT_EQ(children[1].GetTagName(), "div");
}

// Load is left out on purpose. The calls run while the array is filled, so each is made even if an
// earlier one gives the wrong answer, and the message is looked at once after all six.
TEST(HtmlPage, EveryOperationOfAnEmptyPageFailsWithTheInternalError)
{
    HtmlPage page;
    std::string html;
    std::vector<HtmlElement> elements;
    std::vector<HtmlStyleSheet> sheets;
    std::vector<HtmlAttribute> attributes;
    const bool results[] = {
        page.GetHtml(&html), page.GetImages(elements), page.GetStyleSheets(sheets),
        page.FindAttributes("src", false, attributes), page.GetBodyElements(elements),
        page.GetBodyChildren(elements)};
    for (bool result : results)
        EXPECT_FALSE(result);
    EXPECT_NE(GetLastErrorMessage().find("internal error"), std::string::npos);
}

} // namespace
