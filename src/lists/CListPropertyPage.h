// A page of a list's property sheet (CListPropertySheet.h). Beyond refusing its input, a page
// says whether its state may be stored, whether it holds changes, and stores them when the sheet
// is confirmed. Pages write only their own part of the list, so the order of the pages is the
// order of the writes.
#pragma once

#include "controls/PropertyPageExt.h"

class CListPropertySheet;

class CListPropertyPage : public CPropertyPageExt {
public:
    using CPropertyPageExt::CPropertyPageExt;

    // Whether the page's state may be stored. A page whose controls are not built yet answers
    // true where its data is not loaded yet.
    virtual bool IsValid() { return true; }
    // Whether the page holds changes not stored yet.
    virtual bool IsModified() = 0;
    // Writes the page's state into the list and clears the modified state.
    virtual void Commit() = 0;
    // The page's part of a confirmed sheet: commits unless some page of the sheet is invalid.
    // Pages that store only on a change, or never, override it.
    virtual void OnSheetOk();

    // The sheet that shows the page; null before it is added.
    CListPropertySheet* Sheet() const { return sheet_; }
    void SetSheet(CListPropertySheet* sheet) { sheet_ = sheet; }

private:
    CListPropertySheet* sheet_ = nullptr;
};
