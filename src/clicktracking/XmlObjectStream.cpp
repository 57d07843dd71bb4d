/*
 * Saves and loads objects by moving one cursor over a libxml2 tree that the stream owns.
 * SaveObject adds an element, makes it current and lets the object write into it. Loading only
 * checks or looks up the type name of the current child; the object's own Load has to enter that
 * element with BeginObjectLoad and leave it with EndObjectLoad. Leaving moves on to the next
 * sibling, so objects are read in document order.
 */
#include "clicktracking/XmlObjectStream.h"

#include "clicktracking/XmlObjectText.h"

#include "utility/files/FileStatus.h"
#include "utility/files/ReplaceFile.h"
#include "utility/files/TextFile.h"
#include "utility/runtime/LastError.h"
#include "utility/text/Charsets.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <mutex>

namespace ObjectStream {

namespace {

// The pointer lives only as long as the string. Passing a temporary works because it lasts until
// the end of the full expression, and libxml2 copies the names and values it is given.
const xmlChar* XmlText(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Returns the node itself when it is an element. The line breaks between saved elements are parsed
// as text nodes, so without this skip the cursor would stop on them instead of on the next object.
xmlNode* ElementFrom(xmlNode* node)
{
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

xmlNode* FirstChildElement(xmlNode* element)
{
    return element ? ElementFrom(element->children) : nullptr;
}

xmlNode* NextSiblingElement(xmlNode* element)
{
    return element ? ElementFrom(element->next) : nullptr;
}

// libxml2 sets up its globals on first use, which is not safe when two threads get there at
// once.
void InitializeParserOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

xmlDoc* NewRootDocument()
{
    InitializeParserOnce();
    xmlDoc* document = xmlNewDoc(XmlText("1.0"));
    xmlDocSetRootElement(document, xmlNewDocNode(document, nullptr, XmlText("ObjectStreamRoot"),
                                                 nullptr));
    return document;
}

} // namespace

CXmlObjectStream2::CXmlObjectStream2() : document_(NewRootDocument())
{
    ResetCursor();
}

CXmlObjectStream2::~CXmlObjectStream2()
{
    xmlFreeDoc(document_);
}

// Must follow each change of document_, since the cursor points into its tree. The root becomes
// current with no parent, and its first element is the next object to load.
void CXmlObjectStream2::ResetCursor()
{
    parent_ = nullptr;
    current_ = xmlDocGetRootElement(document_);
    currentChild_ = FirstChildElement(current_);
}

std::string CXmlObjectStream2::CurrentChildName() const
{
    return currentChild_ ? reinterpret_cast<const char*>(currentChild_->name) : "";
}

// A false return leaves the cursor where it was, so it must not be paired with a LeaveElement. In
// an element without children currentChild_ becomes null, and a further call returns false.
bool CXmlObjectStream2::EnterElement(const std::string&)
{
    if (!currentChild_)
        return false;
    parent_ = current_;
    current_ = currentChild_;
    currentChild_ = FirstChildElement(current_);
    return true;
}

bool CXmlObjectStream2::LeaveElement()
{
    if (!parent_)
        return false;
    xmlNode* left = current_;
    current_ = parent_;
    // The parent of the root is the document node, not an element, so parent_ becomes null there.
    // Leaving a grandchild of the root gives current_ = child and parent_ = root; leaving again
    // gives current_ = root and parent_ = null, and a third call returns false.
    parent_ = current_->parent && current_->parent->type == XML_ELEMENT_NODE ? current_->parent
                                                                             : nullptr;
    currentChild_ = NextSiblingElement(left);
    return true;
}

bool CXmlObjectStream2::WriteValue(const std::string& name, const std::string& value)
{
    if (!current_)
        return false;
    // Setting a name that the element already has replaces its value, so the last write counts.
    return xmlSetProp(current_, XmlText(name), XmlText(value)) != nullptr;
}

bool CXmlObjectStream2::ReadValue(const std::string& name, std::string& value)
{
    // Cleared first, so that a missing attribute cannot leave the caller's earlier text in place.
    value.clear();
    if (!current_)
        return true;
    if (xmlChar* text = xmlGetProp(current_, XmlText(name))) {
        value = reinterpret_cast<const char*>(text);
        // xmlGetProp returns a copy that the caller owns.
        xmlFree(text);
    }
    return true;
}

bool CXmlObjectStream2::RegisterTypeInfo(const IStreamableObjectTypeInfo* typeInfo)
{
    types_.push_back(typeInfo);
    return true;
}

bool CXmlObjectStream2::SaveObject(const IStreamableObject& object)
{
    IStreamableObjectTypeInfo* typeInfo = nullptr;
    std::string name;
    if (!object.GetTypeInfo(typeInfo) || !typeInfo || !typeInfo->GetTypeName(name) || !current_)
        return false;
    xmlNode* element = xmlNewDocNode(document_, nullptr, XmlText(name), nullptr);
    // In a new document currentChild_ is null again after each save, so objects are appended in
    // the order they are saved. When there is a current child, the new element goes directly after
    // it.
    if (currentChild_)
        xmlAddNextSibling(currentChild_, element);
    else
        xmlAddChild(current_, element);
    parent_ = current_;
    current_ = element;
    // The new element is empty, so the first nested object that Save writes becomes its first
    // child.
    currentChild_ = nullptr;
    return object.Save(*this) && LeaveElement();
}

bool CXmlObjectStream2::LoadPreCreatedObject(IStreamableObject& object)
{
    // Empty when no child is left, which then fails the comparison with the object's type name.
    // The cursor does not move here; entering the element is left to the object's Load.
    std::string elementName = CurrentChildName();
    IStreamableObjectTypeInfo* typeInfo = nullptr;
    std::string typeName;
    if (!object.GetTypeInfo(typeInfo) || !typeInfo || !typeInfo->GetTypeName(typeName))
        return false;
    if (typeName != elementName) {
        SetLastErrorText("Encountered object type doesn't match requested type in "
                         "CXmlObjectStream::LoadPreCreatedObject().");
        return false;
    }
    return object.Load(*this);
}

bool CXmlObjectStream2::LoadObject(std::unique_ptr<IStreamableObject>& object)
{
    TypeRegistry::RegisterAllWith(*this);
    const IStreamableObjectTypeInfo* typeInfo = nullptr;
    // The order matters: an unknown name stops before CreateObject, so `object` keeps what it
    // held. When Load fails, the newly created object stays in `object`, perhaps partly filled.
    bool loaded = FindTypeInfo(types_, CurrentChildName(), &typeInfo) &&
                  typeInfo->CreateObject(object) && object->Load(*this);
    ClearLastErrorMessage();
    return loaded;
}

bool CXmlObjectStream2::FindTypeInfo(const std::vector<const IStreamableObjectTypeInfo*>& types,
                                     const std::string& name,
                                     const IStreamableObjectTypeInfo** typeInfo)
{
    if (!typeInfo) {
        SetLastErrorText("Invalid arguments passed to CXmlObjectStream::FindTypeInfo()");
        return false;
    }
    // The first match wins, so a type registered more than once does no harm; null entries are
    // skipped.
    for (const IStreamableObjectTypeInfo* candidate : types) {
        std::string candidateName;
        if (candidate && candidate->GetTypeName(candidateName) && candidateName == name) {
            *typeInfo = candidate;
            return true;
        }
    }
    ClearLastErrorMessage();
    return false;
}

bool CXmlObjectStream2::LoadDocument(const std::filesystem::path& path)
{
    if (!PathExists(path)) {
        SetLastErrorText("Invalid path: " + path.string());
        return false;
    }
    std::string bytes;
    return LoadStringFromFileEx(path, bytes) && ParseDocument(bytes);
}

// No network, no entity expansion: the file is data, never a reason to fetch or grow anything.
bool CXmlObjectStream2::ParseDocument(std::string_view bytes)
{
    std::string text = UndeclaredTextToUtf8(bytes);
    // The encoding argument takes precedence over one declared in the document, so the converted
    // text is not decoded a second time. The last two options keep libxml2 from printing its own
    // messages.
    xmlDoc* parsed = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!parsed || !xmlDocGetRootElement(parsed)) {
        xmlFreeDoc(parsed);
        SetLastErrorText("The document is not well-formed XML.");
        return false;
    }
    // The old tree is freed only once the new one has parsed, so a bad document leaves the
    // stream's content and cursor unchanged.
    xmlFreeDoc(document_);
    document_ = parsed;
    ResetCursor();
    return true;
}

std::string CXmlObjectStream2::DocumentText() const
{
    std::string text;
    if (const xmlNode* root = xmlDocGetRootElement(document_))
        AppendElementText(root, text);
    return text;
}

// A kill -9 before the rename leaves the old file and a temporary beside it; after it, the new
// file. Readers never see a part of either.
bool CXmlObjectStream2::SaveDocument(const std::filesystem::path& path) const
{
    // The links and their click counts are this user's own, as the other files of the data folder.
    if (int error = ReplacePrivateFileContents(path, DocumentText())) {
        SetLastErrorText("Cannot write \"" + path.string() + "\": " + SystemErrorText(error));
        return false;
    }
    return true;
}

} // namespace ObjectStream
