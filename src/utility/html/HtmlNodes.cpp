/*
 * Wraps nodes of a libxml2 tree in small handles that read and write attributes and text. A handle
 * holds the document pointer beside a raw node pointer; the nodes belong to the tree, so a write
 * through one handle is seen by others on the same node. Attribute lookup ignores ASCII case, and
 * text coming from the library passes through ToText, which turns null into an empty string.
 */
#include "utility/html/HtmlNodes.h"

#include "utility/text/AsciiCase.h"

#include <libxml/tree.h>

#include <utility>

namespace {

std::string ToText(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

xmlAttr* FindAttribute(xmlNode* element, std::string_view name)
{
    std::string wanted = ToLowerAscii(name);
    // Among names differing only in case, the first one in the list wins.
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (ToLowerAscii(ToText(attribute->name)) == wanted)
            return attribute;
    }
    return nullptr;
}

std::string AttributeValue(xmlAttr* attribute)
{
    // The content is a copy allocated by libxml2 and has to be released with xmlFree.
    xmlChar* content = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute));
    std::string value = ToText(content);
    xmlFree(content);
    return value;
}

} // namespace

HtmlAttribute::HtmlAttribute(HtmlDocumentPtr document, _xmlAttr* attribute)
    : document_(std::move(document)), attribute_(attribute)
{
}

std::string HtmlAttribute::GetName() const
{
    return ToText(attribute_->name);
}

std::string HtmlAttribute::GetValue() const
{
    return AttributeValue(attribute_);
}

void HtmlAttribute::SetValue(std::string_view value)
{
    // xmlSetNsProp keeps the attribute node and replaces its text without reading references.
    std::string text(value);
    xmlSetNsProp(attribute_->parent, nullptr, attribute_->name, BAD_CAST text.c_str());
}

HtmlElement::HtmlElement(HtmlDocumentPtr document, _xmlNode* element)
    : document_(std::move(document)), element_(element)
{
}

std::string HtmlElement::GetTagName() const
{
    return ToLowerAscii(ToText(element_->name));
}

std::optional<std::string> HtmlElement::GetAttribute(std::string_view name) const
{
    xmlAttr* attribute = FindAttribute(element_, name);
    // nullopt means that there is no such attribute; one with an empty value gives an empty
    // string.
    if (!attribute)
        return std::nullopt;
    return AttributeValue(attribute);
}

void HtmlElement::SetAttribute(std::string_view name, std::string_view value)
{
    std::string text(value);
    if (xmlAttr* attribute = FindAttribute(element_, name)) {
        // libxml2 compares names exactly, so the stored spelling is passed: setting "href" on an
        // existing "HREF" would otherwise add a second attribute.
        xmlSetNsProp(element_, nullptr, attribute->name, BAD_CAST text.c_str());
        return;
    }
    std::string lowerName = ToLowerAscii(name);
    xmlSetNsProp(element_, nullptr, BAD_CAST lowerName.c_str(), BAD_CAST text.c_str());
}

std::vector<HtmlAttribute> HtmlElement::GetAttributes() const
{
    std::vector<HtmlAttribute> attributes;
    for (xmlAttr* attribute = element_->properties; attribute; attribute = attribute->next)
        attributes.emplace_back(document_, attribute);
    return attributes;
}

std::string HtmlElement::GetInnerText() const
{
    // Gathers the text of all descendants, not just of the direct children.
    xmlChar* content = xmlNodeGetContent(element_);
    std::string text = ToText(content);
    xmlFree(content);
    return text;
}

bool HtmlStyleSheet::IsLinked() const
{
    return owner_.GetTagName() == "link";
}

std::string HtmlStyleSheet::GetHref() const
{
    if (!IsLinked())
        return {};
    // A link without href gives an empty string too, so the caller needs IsLinked to tell it from
    // an embedded sheet.
    return owner_.GetAttribute("href").value_or("");
}

bool HtmlStyleSheet::SetHref(std::string_view href)
{
    if (!IsLinked())
        return false;
    // The element is the page's own object, shared with every handle on it.
    HtmlElement element = owner_;
    element.SetAttribute("href", href);
    return true;
}
