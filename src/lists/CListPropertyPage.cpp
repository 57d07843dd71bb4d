/*
 * Stores a confirmed page only if it belongs to a sheet in which no page is invalid.
 */
#include "lists/CListPropertyPage.h"

#include "lists/CListPropertySheet.h"

void CListPropertyPage::OnSheetOk()
{
    if (sheet_ && !sheet_->FindInvalidPage())
        Commit();
}
