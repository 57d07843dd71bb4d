// The objects of an HTML document that HtmlPage hands out: elements, their attributes and style
// sheets. Each is a live node of the document (a change made through it shows in the HTML that
// HtmlPage::GetHtml returns) and holds a counted reference to the document, so it stays valid
// after the page is destroyed or loaded again; it then belongs to the old document.
//
// Attribute names compare without regard to ASCII case, as HTML has it. Texts are UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
struct _xmlAttr;

using HtmlDocumentPtr = std::shared_ptr<_xmlDoc>;

class HtmlAttribute {
public:
    HtmlAttribute(HtmlDocumentPtr document, _xmlAttr* attribute);

    std::string GetName() const;
    // The value with character references resolved; "" for an attribute without a value.
    std::string GetValue() const;
    // Replaces the value; the text is taken as it stands (no references are read in it).
    void SetValue(std::string_view value);

private:
    HtmlDocumentPtr document_;
    _xmlAttr* attribute_;
};

class HtmlElement {
public:
    HtmlElement(HtmlDocumentPtr document, _xmlNode* element);

    // The tag name in lower case.
    std::string GetTagName() const;
    // The value of the first attribute of that name; nothing when the element has none.
    std::optional<std::string> GetAttribute(std::string_view name) const;
    // Replaces the value of the attribute of that name, or adds the attribute.
    void SetAttribute(std::string_view name, std::string_view value);
    // The element's attributes in the order they stand.
    std::vector<HtmlAttribute> GetAttributes() const;
    // The text of everything inside the element, character references resolved, tags left out.
    std::string GetInnerText() const;

    _xmlNode* GetNode() const { return element_; }
    const HtmlDocumentPtr& GetDocument() const { return document_; }

private:
    HtmlDocumentPtr document_;
    _xmlNode* element_;
};

// A style sheet of the document: a <style> element or a <link> whose "rel" names "stylesheet".
class HtmlStyleSheet {
public:
    explicit HtmlStyleSheet(HtmlElement owner) : owner_(std::move(owner)) {}

    const HtmlElement& GetOwnerElement() const { return owner_; }
    // True for a sheet linked by address (<link>), false for one written in the page (<style>).
    bool IsLinked() const;
    // The address of a linked sheet; "" for a <style> element.
    std::string GetHref() const;
    // Gives a linked sheet another address; false (nothing changes) for a <style> element.
    bool SetHref(std::string_view href);

private:
    HtmlElement owner_;
};
