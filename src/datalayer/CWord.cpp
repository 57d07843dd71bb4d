/*
 * Describes a record of one text column, 2,049 bytes wide once widened (512 * 4 + 1).
 */
#include "datalayer/CWord.h"

namespace DataLayer {

const ColumnDescriptor* CWord::GetColumnDescriptors()
{
    static const ColumnDescriptor columns[] = {
        {columnText, maxWordLength, 512, "", utf8TextTableVersion},
        {0, 0, 0, ""},
    };
    return columns;
}

} // namespace DataLayer
