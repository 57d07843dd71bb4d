/*
 * Writes an element tree as text by recursion, with attributes in their stored order, no
 * indentation and a CR LF after each tag. Only elements and attributes are written; text and
 * comments between them are dropped, and no XML declaration is added.
 */
#include "clicktracking/XmlObjectText.h"

#include <libxml/tree.h>

namespace ObjectStream {

namespace {

const char* Text(const xmlChar* text)
{
    return text ? reinterpret_cast<const char*>(text) : "";
}

void AppendEscaped(const char* value, std::string& text)
{
    for (const char* at = value; *at; ++at) {
        switch (*at) {
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        case '&': text += "&amp;"; break;
        case '\'': text += "&apos;"; break;
        case '"': text += "&quot;"; break;
        // A parser turns a raw CR, LF or tab in an attribute value into a space. Written as
        // references they survive a reload: "a", LF, "b" becomes "a&#10;b".
        case '\r': text += "&#13;"; break;
        case '\n': text += "&#10;"; break;
        case '\t': text += "&#9;"; break;
        default: text += *at;
        }
    }
}

void AppendAttributes(const xmlNode* element, std::string& text)
{
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        // A new string with entities resolved, which is why it is escaped again and freed below.
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
        text += ' ';
        text += Text(attribute->name);
        text += "=\"";
        AppendEscaped(Text(value), text);
        text += '"';
        xmlFree(value);
    }
}

bool HasChildElements(const xmlNode* element)
{
    for (const xmlNode* child = element->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

} // namespace

void AppendElementText(const xmlNode* element, std::string& text)
{
    text += '<';
    text += Text(element->name);
    AppendAttributes(element, text);
    // Child elements alone decide the form: an element holding only text is closed at once, as in
    // <Name/>.
    if (!HasChildElements(element)) {
        text += "/>\r\n";
        return;
    }
    text += ">\r\n";
    for (const xmlNode* child = element->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            AppendElementText(child, text);
    text += "</";
    text += Text(element->name);
    text += ">\r\n";
}

} // namespace ObjectStream
