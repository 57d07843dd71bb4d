// The object stream over one XML document kept in memory: the root element "ObjectStreamRoot"
// holds one element per top-level object, named after its type; an object's values are the
// attributes of its element and nested objects are its child elements.
//
// The document is parsed with libxml2 and written by XmlObjectText in one fixed text form, so
// files compare byte for byte. A cursor of three positions (parent, current element, current
// child) walks the tree: values belong to the current element, the next object to load is the
// current child.
#pragma once

#include "clicktracking/ObjectStream.h"

#include <filesystem>
#include <string_view>

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

namespace ObjectStream {

class CXmlObjectStream2 final : public IObjectStream {
public:
    CXmlObjectStream2();
    ~CXmlObjectStream2() override;
    CXmlObjectStream2(const CXmlObjectStream2&) = delete;
    CXmlObjectStream2& operator=(const CXmlObjectStream2&) = delete;

    bool SaveObject(const IStreamableObject& object) override;
    bool LoadObject(std::unique_ptr<IStreamableObject>& object) override;
    bool LoadPreCreatedObject(IStreamableObject& object) override;
    bool RegisterTypeInfo(const IStreamableObjectTypeInfo* typeInfo) override;
    bool BeginObjectSave() override { return true; }
    bool EndObjectSave() override { return true; }
    bool WriteValue(const std::string& name, const std::string& value) override;
    bool BeginObjectLoad() override { return EnterElement(""); }
    bool EndObjectLoad() override { return LeaveElement(); }
    bool ReadValue(const std::string& name, std::string& value) override;

    // `expectedName` is not checked.
    bool EnterElement(const std::string& expectedName);
    bool LeaveElement();

    // False, with "Invalid path: <path>" as last error, when the file does not exist; false when
    // it cannot be read or is not well-formed XML.
    bool LoadDocument(const std::filesystem::path& path);
    // The document text itself: UTF-8, or else the legacy code page.
    bool ParseDocument(std::string_view bytes);
    // Replaces the file whole, mode 0600: readers see the old or the new document, never a part
    // of one. A kill -9 leaves the old file whole (and a temporary beside it that the next save
    // removes) or the new one.
    bool SaveDocument(const std::filesystem::path& path) const;
    std::string DocumentText() const;

    static bool FindTypeInfo(const std::vector<const IStreamableObjectTypeInfo*>& types,
                             const std::string& name, const IStreamableObjectTypeInfo** typeInfo);

private:
    void ResetCursor();
    std::string CurrentChildName() const;

    std::vector<const IStreamableObjectTypeInfo*> types_;
    xmlDoc* document_ = nullptr;
    xmlNode* parent_ = nullptr;
    xmlNode* current_ = nullptr;
    xmlNode* currentChild_ = nullptr;
};

} // namespace ObjectStream
