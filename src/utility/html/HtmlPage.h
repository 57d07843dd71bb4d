// HtmlPage: an HTML text loaded into a document tree, so that the message composer can find what
// a body refers to (pictures, background pictures, style sheets, links), rewrite those references
// (for instance to "cid:" references of related parts) and read the changed HTML back. The text
// is parsed as browsers read it, broken markup included (libxml2's HTML parser with recovery);
// nothing is ever fetched from the network.
//
// The lists hand out live objects of the document (HtmlNodes.h), in document order; a change made
// through them is part of what GetHtml returns. Every list operation clears the list before it
// fills it. Flag results: true on success, false with the reason in the calling thread's last
// error (LastError.h). A page and the objects it hands out are used by one thread at a time.
#pragma once

#include "utility/html/HtmlNodes.h"

#include <string>
#include <string_view>
#include <vector>

class HtmlPage {
public:
    // Replaces the document held by one parsed from the UTF-8 text. An empty text gives an empty
    // document (an html element with an empty body).
    bool Load(std::string_view html);
    // The HTML of the root element (a document type declaration before it is not part of it),
    // after every link target has been cleaned with StripAboutPrefix.
    bool GetHtml(std::string* html);
    // Every <img> element.
    bool GetImages(std::vector<HtmlElement>& images) const;
    // Every <style> element and every <link> whose "rel" names "stylesheet".
    bool GetStyleSheets(std::vector<HtmlStyleSheet>& sheets) const;
    // Every attribute of that name (any case) on any element; with `valueRequired`, only those
    // whose value is not empty.
    bool FindAttributes(std::string_view name, bool valueRequired,
                        std::vector<HtmlAttribute>& attributes) const;
    // Every element inside the body, at any depth. False, with the last error cleared, when the
    // document has no body.
    bool GetBodyElements(std::vector<HtmlElement>& elements) const;
    // The elements directly inside the body (no deeper ones). False, with the last error
    // cleared, when the document has no body.
    bool GetBodyChildren(std::vector<HtmlElement>& children) const;

    bool IsLoaded() const { return document_ != nullptr; }

private:
    // False with the internal-error text when no document is held.
    bool CheckLoaded() const;
    void CleanLinkTargets();
    // Every element inside the body, or with `deep` false its direct children only.
    bool CollectBodyElements(std::vector<HtmlElement>& elements, bool deep) const;

    HtmlDocumentPtr document_;
};

// The value of the element's attribute of that name (any case). False with the internal-error
// text when the element has no such attribute or `value` is null.
bool GetElementAttribute(const HtmlElement& element, std::string_view name, std::string* value);
