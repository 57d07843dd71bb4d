// A list's custom fields ("N.CFD"): named values that messages of the list use as merge
// variables, optionally holding HTML. The "Custom Fields" page edits them through
// CCustomFieldsInMem, a copy in memory that is loaded and saved as a whole.
#pragma once

#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"

#include <string>
#include <vector>

namespace DataLayer {

struct CCustomFieldInMem;
class CMailingList;

class CCustomField : public CSSItem {
public:
    // Input limits of the editors.
    static constexpr int maxNameLength = 64;
    static constexpr int maxValueLength = 4096;

    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors();

    std::string GetName() const { return GetField(1); }
    void SetName(const std::string& name) { SetField(1, name); }
    std::string GetValue() const { return GetField(2); }
    void SetValue(const std::string& value) { SetField(2, value); }
    bool IsHtml() const { return GetIntField(3) != 0; }
    void SetHtml(bool html) { SetIntField(3, html ? 1 : 0); }

    // Name and value empty, not HTML.
    void Reset();
    void CopyFrom(const CCustomField& other);
    void Assign(const CCustomFieldInMem& value);
};

class CCustomFields : public CSSArray<CCustomField> {
public:
    using CSSArray<CCustomField>::CSSArray;

    // Makes this file a copy of the other's live fields, in order.
    void CopyFrom(const CCustomFields& other);
};

struct CCustomFieldInMem {
    std::string name;
    std::string value;
    int html = 0;

    void Fill(const CCustomField& record);
    bool operator==(const CCustomFieldInMem&) const = default;
};

class CCustomFieldsInMem {
public:
    // Opens the list's custom fields; the vector starts empty.
    explicit CCustomFieldsInMem(const CMailingList& list);
    explicit CCustomFieldsInMem(CCustomFields fields);

    // The live fields in file order.
    void Load();
    // The file then holds exactly the vector's fields, in order, and no deleted record.
    void Save();

    std::vector<CCustomFieldInMem>& GetFields() { return fields_; }
    const std::vector<CCustomFieldInMem>& GetFields() const { return fields_; }

private:
    std::vector<CCustomFieldInMem> fields_;
    CCustomFields records_;
};

} // namespace DataLayer
