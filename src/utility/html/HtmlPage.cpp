/*
 * Parses HTML text into a libxml2 tree and answers questions about it by walking that tree. Load
 * has to succeed first; the operations that read the document check for one and otherwise fail
 * with a text in the thread's last error. Queries share one non-recursive walk from the document
 * or body node and wrap the nodes they want in element, attribute or style sheet objects that hold
 * the document pointer too. GetHtml cleans link targets in the live tree before writing it, so
 * reading the HTML can also change the document.
 */
#include "utility/html/HtmlPage.h"

#include "utility/html/AboutPrefix.h"
#include "utility/text/AsciiCase.h"
#include "utility/html/HtmlWriter.h"
#include "utility/runtime/LastError.h"
#include "utility/text/TrimText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <functional>
#include <mutex>

namespace {

constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
constexpr std::string_view kEmptyDocument = "<html><body></body></html>";

void InitializeParser()
{
    // Pages on different threads may load at the same time; call_once lets one of them set libxml2
    // up while the others wait.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string_view NameOf(const xmlNode* node)
{
    return node->name ? std::string_view(reinterpret_cast<const char*>(node->name))
                      : std::string_view();
}

// `name` has to be in lower case, since only the node's name is lowered. The type test comes first
// because libxml2 gives text and comment nodes names too.
bool HasName(const xmlNode* node, std::string_view name)
{
    return node->type == XML_ELEMENT_NODE && ToLowerAscii(NameOf(node)) == name;
}

// Calls `visit` for every element below `root` in document order, without recursion.
void ForEachElementBelow(xmlNode* root, const std::function<void(xmlNode*)>& visit)
{
    xmlNode* node = root->children;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // After a leaf, climb until a node has a next sibling. For a body holding a div with an
        // img, then a p, the climb goes from img to div and on to p. Stopping at `root` keeps the
        // walk from running into the siblings of `root`.
        while (node != root && !node->next)
            node = node->parent;
        if (node == root)
            break;
        node = node->next;
    }
}

xmlNode* DocumentNode(const HtmlDocumentPtr& document)
{
    // libxml2 lays out the leading fields of a document like those of a node, so the document can
    // be the root of a walk that reaches the html element itself.
    return reinterpret_cast<xmlNode*>(document.get());
}

xmlNode* FindBody(const HtmlDocumentPtr& document)
{
    xmlNode* body = nullptr;
    ForEachElementBelow(DocumentNode(document), [&body](xmlNode* node) {
        if (!body && HasName(node, "body"))
            body = node;
    });
    return body;
}

bool IsStyleSheetLink(const HtmlElement& element)
{
    std::string rel = ToLowerAscii(element.GetAttribute("rel").value_or(""));
    return rel.find("stylesheet") != std::string::npos;
}

HtmlDocumentPtr Parse(std::string_view html)
{
    if (html.size() > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    htmlDocPtr document =
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", kParseOptions);
    if (!document)
        return nullptr;
    // The tree came from libxml2 and has to go back through xmlFreeDoc, once the page and the
    // objects handed out have all let go of it.
    return HtmlDocumentPtr(document, [](xmlDoc* doc) { xmlFreeDoc(doc); });
}

std::string ParserErrorText()
{
    // Load resets libxml2's last error before parsing, so a message found here is from this load.
    // Parse turns away a text above INT_MAX bytes before the parser sees it, which leaves no
    // message and ends with the internal-error text.
    const xmlError* error = xmlGetLastError();
    if (error && error->message)
        return "The HTML text cannot be read: " + std::string(error->message);
    return InternalErrorText();
}

} // namespace

bool HtmlPage::Load(std::string_view html)
{
    InitializeParser();
    // Dropped before parsing, so a failed load leaves the page without a document.
    document_.reset();
    xmlResetLastError();
    // A text without any element (empty or blank) gives no tree; it reads as an empty page.
    HtmlDocumentPtr document = Parse(TrimWhiteSpace(html).empty() ? kEmptyDocument : html);
    if (document && !xmlDocGetRootElement(document.get()))
        document = Parse(kEmptyDocument);
    if (!document) {
        SetLastErrorText(ParserErrorText());
        return false;
    }
    document_ = std::move(document);
    return true;
}

bool HtmlPage::CheckLoaded() const
{
    if (document_)
        return true;
    SetLastErrorText(InternalErrorText());
    return false;
}

bool HtmlPage::GetHtml(std::string* html)
{
    if (!CheckLoaded())
        return false;
    if (!html) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    CleanLinkTargets();
    *html = WriteOuterHtml(xmlDocGetRootElement(document_.get()));
    return true;
}

void HtmlPage::CleanLinkTargets()
{
    // The links of a document: <a> and <area> elements with a target.
    ForEachElementBelow(DocumentNode(document_), [this](xmlNode* node) {
        if (!HasName(node, "a") && !HasName(node, "area"))
            return;
        HtmlElement link(document_, node);
        std::string target;
        if (!GetElementAttribute(link, "href", &target))
            return;
        std::string cleaned = StripAboutPrefix(target);
        if (cleaned != target)
            link.SetAttribute("href", cleaned);
    });
    // GetElementAttribute sets an error text for an anchor without href; that is no failure here
    // and must not outlast a successful GetHtml.
    ClearLastErrorMessage();
}

bool HtmlPage::GetImages(std::vector<HtmlElement>& images) const
{
    if (!CheckLoaded())
        return false;
    images.clear();
    ForEachElementBelow(DocumentNode(document_), [&](xmlNode* node) {
        if (HasName(node, "img"))
            images.emplace_back(document_, node);
    });
    return true;
}

bool HtmlPage::GetStyleSheets(std::vector<HtmlStyleSheet>& sheets) const
{
    if (!CheckLoaded())
        return false;
    sheets.clear();
    ForEachElementBelow(DocumentNode(document_), [&](xmlNode* node) {
        HtmlElement element(document_, node);
        if (HasName(node, "style") || (HasName(node, "link") && IsStyleSheetLink(element)))
            sheets.emplace_back(std::move(element));
    });
    return true;
}

bool HtmlPage::FindAttributes(std::string_view name, bool valueRequired,
                              std::vector<HtmlAttribute>& attributes) const
{
    if (!CheckLoaded())
        return false;
    attributes.clear();
    std::string wanted = ToLowerAscii(name);
    ForEachElementBelow(DocumentNode(document_), [&](xmlNode* node) {
        // GetAttributes returns its list by value, so the loop keeps it alive after the temporary
        // element is gone.
        for (HtmlAttribute& attribute : HtmlElement(document_, node).GetAttributes()) {
            if (ToLowerAscii(attribute.GetName()) != wanted)
                continue;
            if (valueRequired && attribute.GetValue().empty())
                continue;
            attributes.push_back(std::move(attribute));
        }
    });
    return true;
}

bool HtmlPage::GetBodyElements(std::vector<HtmlElement>& elements) const
{
    return CollectBodyElements(elements, true);
}

bool HtmlPage::GetBodyChildren(std::vector<HtmlElement>& children) const
{
    return CollectBodyElements(children, false);
}

bool HtmlPage::CollectBodyElements(std::vector<HtmlElement>& elements, bool deep) const
{
    if (!CheckLoaded())
        return false;
    xmlNode* body = FindBody(document_);
    if (!body) {
        ClearLastErrorMessage();
        return false;
    }
    elements.clear();
    if (deep) {
        ForEachElementBelow(body, [&](xmlNode* node) { elements.emplace_back(document_, node); });
        return true;
    }
    for (xmlNode* node = body->children; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE)
            elements.emplace_back(document_, node);
    }
    return true;
}

bool GetElementAttribute(const HtmlElement& element, std::string_view name, std::string* value)
{
    std::optional<std::string> found = element.GetAttribute(name);
    if (!found || !value) {
        SetLastErrorText(InternalErrorText());
        return false;
    }
    *value = std::move(*found);
    return true;
}
