/*
 * Turns a libxml2 subtree into HTML text in one walk that follows the child, sibling and parent
 * links already in the tree. Each node met on the way down adds its start tag or its whole text
 * through AppendOpening, and AppendClosing adds the end tag once an element's content is done.
 * Both append to one output string and leave the tree unchanged. A null element gives an empty
 * string.
 */
#include "utility/html/HtmlWriter.h"
#include "utility/html/HtmlEscape.h"

#include "utility/text/AsciiCase.h"

#include <libxml/tree.h>

#include <array>
#include <string_view>

namespace {

// Also gives the name of an entity reference or processing instruction. The view points into the
// node, so it holds only while the node lives; a missing name becomes an empty view because a
// string_view must not be built from null.
std::string_view ElementName(const xmlNode* node)
{
    return node->name ? std::string_view(reinterpret_cast<const char*>(node->name))
                      : std::string_view();
}

std::string_view ContentOf(const xmlNode* node)
{
    return node->content ? std::string_view(reinterpret_cast<const char*>(node->content))
                         : std::string_view();
}

// Elements that have no end tag.
bool IsVoidElement(std::string_view name)
{
    static constexpr std::array<std::string_view, 18> kVoid = {
        "area",  "base",    "basefont", "br",   "col",  "embed", "frame",  "hr",    "img",
        "input", "isindex", "keygen",   "link", "meta", "param", "source", "track", "wbr"};
    std::string lower = ToLowerAscii(name);
    for (std::string_view item : kVoid) {
        if (item == lower)
            return true;
    }
    return false;
}

// Elements whose content is read as it stands, without character references.
bool IsRawTextElement(const xmlNode* element)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return false;
    std::string lower = ToLowerAscii(ElementName(element));
    return lower == "script" || lower == "style" || lower == "xmp" || lower == "plaintext";
}

void AppendAttributes(std::string& out, const xmlNode* element)
{
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        out += ' ';
        out += reinterpret_cast<const char*>(attribute->name);
        // No child nodes means no value at all, so only the name is written, without an equals
        // sign.
        if (!attribute->children)
            continue; // a boolean attribute such as "checked"
        out += "=\"";
        // The value may be spread over several child nodes; libxml2 joins them into a new string
        // that the caller must release with xmlFree.
        xmlChar* raw = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
        AppendEscapedHtml(out, raw ? reinterpret_cast<const char*>(raw) : "", true);
        xmlFree(raw);
        out += '"';
    }
}

// An element's start tag, or the whole of any other node.
void AppendOpening(std::string& out, const xmlNode* node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
        out += '<';
        out += ElementName(node);
        AppendAttributes(out, node);
        out += '>';
        break;
    case XML_TEXT_NODE:
        // Parsers decode no references inside these elements, so escaping would change a script:
        // "a < b" would come back as "a &lt; b".
        if (IsRawTextElement(node->parent))
            out += ContentOf(node);
        else
            AppendEscapedHtml(out, ContentOf(node), false);
        break;
    case XML_CDATA_SECTION_NODE:
        out += ContentOf(node);
        break;
    case XML_COMMENT_NODE:
        out += "<!--";
        out += ContentOf(node);
        out += "-->";
        break;
    case XML_ENTITY_REF_NODE:
        out += '&';
        out += ElementName(node);
        out += ';';
        break;
    case XML_PI_NODE:
        out += "<?";
        out += ElementName(node);
        if (!ContentOf(node).empty()) {
            out += ' ';
            out += ContentOf(node);
        }
        out += '>';
        break;
    default:
        break;
    }
}

void AppendClosing(std::string& out, const xmlNode* node)
{
    // A void element must not get an end tag: parsers read "</br>", for instance, as a second line
    // break.
    if (node->type != XML_ELEMENT_NODE || IsVoidElement(ElementName(node)))
        return;
    out += "</";
    out += ElementName(node);
    out += '>';
}

} // namespace

std::string WriteOuterHtml(const _xmlNode* element)
{
    // A loop over the tree rather than recursion: received mail may nest elements deeply.
    std::string out;
    const xmlNode* node = element;
    while (node) {
        AppendOpening(out, node);
        // Only elements are descended into. In libxml2 the child pointer of an entity reference
        // leads to the entity's declaration, which is not part of this tree.
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        AppendClosing(out, node);
        // Climbs while there is no next sibling, closing each parent reached. For
        // "<p><b>x</b></p>" started at p, the text x climbs to b and writes "</b>", then to p and
        // writes "</p>". Stopping at the starting element keeps its own siblings and ancestors out
        // of the result.
        while (node != element && !node->next) {
            node = node->parent;
            AppendClosing(out, node);
        }
        if (node == element)
            break;
        node = node->next;
    }
    return out;
}
