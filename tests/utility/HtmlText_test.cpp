/*
 * Checks the conversion of HTML to plain text and back, along with the small readers for tags,
 * entities, delimiters and links. Most tests are tables of input and exact output, so every blank
 * and line break counts. HtmlToText is driven through ToText, and TextToHtml is checked alone and
 * then in a round trip through both directions. The positions reported by the readers are offsets
 * into the input, with the end lying one past the last character read.
 */
#include "utility/html/HtmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string input;
    std::string expected;
};

// The start value shows up if a call reports success without writing, which an empty string would
// hide in the cases that expect "".
std::string ToText(const std::string& html)
{
    std::string text = "unset";
    EXPECT_TRUE(HtmlToText(html, &text));
    return text;
}

const std::string kRule = "\n" + std::string(80, '-') + "\n\n";

TEST(HtmlToText, GivesTheDocumentedTexts)
{
    // White space collapses as in a browser: "a \t b" gives one blank, though a lone tab stays.
    // References are decoded once, so "&amp;lt;" becomes "&lt;" and not "<". A comment acts like
    // the tag its text names: "<!-- p -->" starts a paragraph and "<!-- style -->" hides the text
    // up to "</style>".
    const Case cases[] = {
        {"<p>One</p><p>Two</p>", "One\n\nTwo"},
        {"<ol><li>a<li>b</ol><ul><li>c</ul>", "\n\n1. a\n2. b\n\n\n* c\n"},
        {"<a href='page.htm'>Site</a>", "Site (page.htm)"},
        {"<a name=x>Site</a> more", "Site more"},
        {"<A HREF=\"x y.htm\">S</A>", "S (x y.htm)"},
        {"<a href=plain.htm title=t>S</a>", "S (plain.htm)"},
        {"a&lt;b &amp; c&#39;s", "a<b & c's"},
        {"&AMP;", "&"},
        {"&copy; 2024", "\u00A9 2024"},
        {"<pre>&copy;</pre>", "\u00A9\n"},
        {"AT&T rocks", "AT&T rocks"},
        {"&amp;lt;", "&lt;"},
        {"x&nbsp;y&shy;z &reg;", "x y\u00ADz \u00AE"},
        {"<style>p{}</style>x", "x"},
        {"a<script>var x = '<b>';</script>b", "ab"},
        {"<script>never closed <b>text</b>", ""},
        {"a\n  b", "a b"},
        {"   a", "a"},
        {"a \t b", "a b"},
        {"a\tb", "a\tb"},
        {"a\r\nb", "a b"},
        {"<pre>a\r\n  b</pre>c", "a\n  b\nc"},
        {"x<pre>a</pre>", "x\na\n"},
        {"<!-- p -->a<!-- p -->b", "a\n\nb"},
        {"<!-- style -->hidden</style>shown", "shown"},
        {"a<", "a"},
        {"a<b never closed", "a"},
        {"a<br>b<BR/>c", "a\nb\nc"},
        {"<div>a</div><div>b</div>", "a\nb"},
        {"<hr>", kRule},
        {"<p>x<param name=y>z", "x\n\nz"},
        {"<table><tr><td>a</td></tr></table>", "a"},
        {"<img alt=\"a>b\">c", "c"},
        {"\xD0\x96<b>\xE2\x82\xAC</b>", "\xD0\x96\xE2\x82\xAC"},
    };
    // Unclosed input is cut rather than refused: a script without an end swallows the rest, and
    // "a<b never closed" gives just "a".
    for (const Case& item : cases)
        EXPECT_EQ(ToText(item.input), item.expected) << "html: " << item.input;
}

// Headings, paragraphs, divisions, quotations and list items end their lines, whatever stands
// beside them (a heading and a paragraph begin after an empty line); a list item's own block does
// not push its text off the bullet's line.
TEST(HtmlToText, BlockElementsEndLines)
{
    // Breaks are topped up, not added together: in "a<br><p>b" the first tag ends the line and the
    // paragraph needs one more break for its empty line, giving two and not three. Names that
    // merely begin like a known tag, such as "hgroup", "h10" and "dive", break nothing.
    const Case cases[] = {
        {"<h1>Title</h1>Intro text", "Title\nIntro text"},
        {"<p>Para one</p><a href=\"https://x.test/b\">Button</a><div>Div one</div>",
         "Para one\nButton (https://x.test/b)\nDiv one"},
        {"Before<blockquote>Quoted</blockquote>After", "Before\nQuoted\nAfter"},
        {"<H2>A</H2>\n  <h3>B</h3> <P>C</P>", "A\n\nB\n\nC"},
        {"<ul><li>One</li> <li><p>Two</p></li><li><div>Three</div></li></ul>After",
         "\n\n* One\n* Two\n* Three\nAfter"},
        {"a<br><p>b", "a\n\nb"},
        {"<div>a</div>\n<div>b</div>", "a\nb"},
        {"<hgroup>x</hgroup><h10>y</h10><dive>z</dive>", "xyz"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(ToText(item.input), item.expected) << "html: " << item.input;
}

// One newsletter as a mail program would show its plain alternative.
TEST(HtmlToText, GoldenNewsletter)
{
    // Several rules meet here. The picture leaves no text despite its alt attribute, the title and
    // style vanish, and the end of one list plus the start of the next gives two empty lines. The
    // "%40" in the last link stays encoded, because an address is copied as written.
    const std::string html =
        "<!DOCTYPE html>\n<html><head><title>News</title><style>h1{color:red}</style></head>\n"
        "<body>\n<div class=\"header\"><img src=\"cid:logo\" alt=\"Logo\"></div>\n"
        "<h1>Spring News</h1>\n<p>Dear Ann,</p>\n<p>Here is what happened &amp; what comes:</p>\n"
        "<h2>Events</h2>\n<ul>\n  <li>Garden day &ndash; <b>May 4</b></li>\n"
        "  <li>Open house</li>\n</ul>\n<ol><li>Register</li><li>Come along</li></ol>\n"
        "<blockquote>Best day of the year!</blockquote>\n"
        "<table><tr><th>Day</th><th>Time</th></tr><tr><td>Sat</td><td>10:00</td></tr></table>\n"
        "<p><a href=\"https://example.test/more\">Read more</a></p>\n"
        "<div class=\"footer\">Club &middot; Main St 1<br>"
        "<a href=\"https://example.test/u?e=ann%40example.test\">Unsubscribe</a></div>\n"
        "</body></html>\n";
    EXPECT_EQ(ToText(html), "Spring News\n"
                            "\n"
                            "Dear Ann,\n"
                            "\n"
                            "Here is what happened & what comes:\n"
                            "\n"
                            "Events\n"
                            "\n"
                            "* Garden day \u2013 May 4\n"
                            "* Open house\n"
                            "\n"
                            "\n"
                            "1. Register\n"
                            "2. Come along\n"
                            "Best day of the year!\n"
                            "Day\tTime\n"
                            "Sat\t10:00\n"
                            "\n"
                            "Read more (https://example.test/more)\n"
                            "Club \u00B7 Main St 1\n"
                            "Unsubscribe (https://example.test/u?e=ann%40example.test)");
}

// The plain alternative of a broadcast reads like the HTML: every character reference decoded,
// the document's head left out, table cells and rows kept apart.
TEST(HtmlToText, ReadsLikeTheHtml)
{
    // "&#128;" follows the HTML rule that reads it as the Windows-1252 euro sign. Zero, the
    // surrogate D800 and 1114112, one above the highest code point, become U+FFFD. Old names work
    // without a semicolon, so "&notit;" reads as the sign for "&not" followed by "it;", while the
    // unknown "&Copy;" stays as typed.
    const Case cases[] = {
        {"&hellip; &euro; &notin; &mdash; &Ouml;", "\u2026 \u20AC \u2209 \u2014 \u00D6"},
        {"&#x20AC;&#8364;&#128;&#65&#x41;", "\u20AC\u20AC\u20ACAA"},
        {"&#0;&#xD800;&#1114112;", "\uFFFD\uFFFD\uFFFD"},
        {"&#; &#x; & x &Copy; &unknown;", "&#; &#x; & x &Copy; &unknown;"},
        {"&copy 2024 &notit;", "\u00A9 2024 \u00ACit;"},
        {"<pre>&lt;tag&gt; &amp;</pre>", "<tag> &\n"},
        {"<html><head><title>Title</title><style>p{}</style><meta charset=utf-8></head>"
         "<body>Hi</body></html>",
         "Hi"},
        {"<head><title>Title</title><body>Hi", "Hi"},
        {"<title>Only a title</title>Text", "Text"},
        {"<header>Top</header> <theader>x", "Top x"},
        {"<table><tr><td>Name</td> <td>Age</td></tr>\n<tr><th>Ann</th><th>42</th></tr></table>"
         "After",
         "Name\tAge\nAnn\t42\nAfter"},
        {"Before<table><tr><td><p>a</p></td><td>b</td></tr></table>",
         "Before\n\na\tb"},
        {"<table><tr><td></td><td>b</td></tr></table>", "b"},
    };
    // In the table cases a tab parts two cells that have text; an empty first cell leaves no tab
    // in front of "b". "header" must not be taken for "head", whose content is dropped.
    for (const Case& item : cases)
        EXPECT_EQ(ToText(item.input), item.expected) << "html: " << item.input;
}

TEST(HtmlToText, RefusesANullOutputAndMayWriteItsInput)
{
    // A null output is refused by returning false.
    EXPECT_FALSE(HtmlToText("<p>x", nullptr));
    std::string text = "<b>bold</b> &amp; more";
    // One string is both input and output, so writing the result too early could destroy HTML
    // still to be read.
    ASSERT_TRUE(HtmlToText(text, &text));
    EXPECT_EQ(text, "bold & more");
}

TEST(TextToHtml, EscapesAndBreaksLines)
{
    std::string html;
    // With false the result is a whole page, with true just the fragment. "\r\n" and "\n" give the
    // same break.
    ASSERT_TRUE(TextToHtml("a\r\nb", &html, false));
    EXPECT_EQ(html, "<html><body>a<br>\r\nb</body></html>");
    ASSERT_TRUE(TextToHtml("a\nb", &html, false));
    EXPECT_EQ(html, "<html><body>a<br>\r\nb</body></html>");

    // A blank at the start of a line becomes "&nbsp;" because a browser would drop it, while
    // blanks inside a line stay. A tab turns into four of them. "&" is escaped even in front of
    // "lt;", so typed text that looks like a reference is shown as typed.
    const Case fragments[] = {
        {"a\n b", "a<br>\r\n&nbsp;b"},    {"x\ty", "x&nbsp;&nbsp;&nbsp;&nbsp;y"},
        {"1 < 2 > 0", "1 &lt; 2 &gt; 0"}, {"Tom & Jerry", "Tom &amp; Jerry"},
        {"&lt; typed", "&amp;lt; typed"}, {"a\rb", "a\rb"},
        {"a\n\nb", "a<br>\r\n<br>\r\nb"}, {"a  b", "a  b"},
    };
    for (const Case& item : fragments) {
        ASSERT_TRUE(TextToHtml(item.input, &html, true));
        EXPECT_EQ(html, item.expected) << "text: " << item.input;
    }
    EXPECT_FALSE(TextToHtml("x", nullptr, true));
}

TEST(TextToHtml, RoundTripsThroughHtmlToText)
{
    // "a\nb" becomes "a<br>\r\nb"; on the way back the tag gives the line break and the "\r\n"
    // after it adds nothing. A tab would return as blanks, so no text here has one.
    const std::string texts[] = {"Tom & Jerry", "a\nb", "x > y & y > z", "R&D <team>"};
    for (const std::string& text : texts) {
        std::string html;
        ASSERT_TRUE(TextToHtml(text, &html, true));
        EXPECT_EQ(ToText(html), text);
    }
}

TEST(FindHtmlTag, FindsTagsByTheStartOfTheirText)
{
    std::ptrdiff_t start = -1;
    std::ptrdiff_t end = -1;
    std::string html = "<html><BODY bgcolor=red>text</body></html>";
    ASSERT_TRUE(FindHtmlTag(html, "body", &start, &end));
    // "<html>" takes offsets 0 to 5, and the 18 characters of the body tag end at 24, just past
    // its ">". The name is found without regard to case.
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 24);
    ASSERT_TRUE(FindHtmlTag(html, "/body", &start, &end));
    EXPECT_EQ(html.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
              "</body>");
    EXPECT_FALSE(FindHtmlTag("<html><body>x</html>", "/body", &start, &end));
    EXPECT_FALSE(FindHtmlTag("", "body", &start, &end));
    EXPECT_FALSE(FindHtmlTag(html, "body", nullptr, &end));
    // A quoted ">" does not end a tag, and a comment is read as one piece.
    ASSERT_TRUE(FindHtmlTag("<!-- <body> --><a title='>'><body>", "body", &start, &end));
    // The comment takes 15 characters and the link tag 13, so the real body tag starts at 28.
    // Stopping at the "<body>" inside the comment would give 5.
    EXPECT_EQ(start, 28);
}

TEST(HtmlTextHelpers, ReadTagsEntitiesAndLinks)
{
    std::ptrdiff_t end = -1;
    // Blanks after "<" are skipped but still count for the end, which is why it is 7. A lone "<"
    // is read as an empty tag, and "<!--->" as a complete empty comment of six characters.
    EXPECT_EQ(ReadHtmlTag("<  br/>", 0, &end), "br/");
    EXPECT_EQ(end, 7);
    EXPECT_EQ(ReadHtmlTag("x</a>", 1, &end), "/a");
    EXPECT_EQ(ReadHtmlTag("<", 0, &end), "");
    EXPECT_EQ(end, 1);
    EXPECT_EQ(ReadHtmlTag("<!--->x", 0, &end), "");
    EXPECT_EQ(end, 6);
    end = -1;
    EXPECT_EQ(ReadHtmlTag("x", 0, &end), "");
    EXPECT_EQ(end, -1) << "no tag: the end is not written";

    EXPECT_EQ(ReadHtmlEntity("&LT;x", 0, &end), "<");
    EXPECT_EQ(end, 4);
    EXPECT_EQ(ReadHtmlEntity("&#160;", 0, &end), " ");
    EXPECT_EQ(ReadHtmlEntity("&Foo bar", 0, &end), "&");
    EXPECT_EQ(end, 1) << "no reference: only the \"&\" is read";

    std::string between;
    // The text between the delimiters comes back trimmed. Without a closing one everything up to
    // the end of the input is taken, while a missing opening one at the start position is a
    // failure.
    EXPECT_TRUE(ReadBetweenDelimiters("[ a ]b", "[", "]", 0, &end, &between));
    EXPECT_EQ(between, "a");
    EXPECT_EQ(end, 5);
    EXPECT_TRUE(ReadBetweenDelimiters("[ open", "[", "]", 0, &end, &between));
    EXPECT_EQ(between, "open");
    EXPECT_EQ(end, 6);
    EXPECT_FALSE(ReadBetweenDelimiters("x[", "[", "]", 0, &end, &between));

    EXPECT_EQ(GetHrefValue("a href=\"x y\""), "x y");
    EXPECT_EQ(GetHrefValue("a HREF=x\ty"), "x");
    EXPECT_EQ(GetHrefValue("a href =x"), "") << "blanks before = are not read";
    // The search is for "href=" wherever it stands, so the end of "data-href=" matches as well.
    EXPECT_EQ(GetHrefValue("a data-href=z"), "z");
    EXPECT_EQ(GetHrefValue("a href="), "");

    EXPECT_TRUE(StartsWithNoCase("LINK rel", "li"));
    // A text shorter than the prefix is no match, even though it agrees as far as it goes.
    EXPECT_FALSE(StartsWithNoCase("l", "li"));
    EXPECT_TRUE(IsEntityNameChar('#'));
    EXPECT_FALSE(IsEntityNameChar('-'));
    EXPECT_EQ(DecodeNamedEntities("&pound;&yen;&AMP;&#169; &amp;lt;"), "\u00A3\u00A5&\u00A9 &lt;");
}

} // namespace
