/*
 * Describes the single UTF-8 text column of an address record; an all-zero descriptor ends the
 * table.
 */
#include "datalayer/CAddress.h"

namespace DataLayer {

const ColumnDescriptor* CAddress::GetColumnDescriptors()
{
    static const ColumnDescriptor columns[] = {
        {columnText, maxAddressLength, 512, "", utf8TextTableVersion},
        {0, 0, 0, ""},
    };
    return columns;
}

} // namespace DataLayer
