#include "datalayer/ColumnDescriptor.h"

namespace DataLayer {

int ColumnWidth(const ColumnDescriptor& descriptor)
{
    switch (descriptor.type) {
    case columnText:
        return descriptor.size + 1;
    case columnRaw:
    case columnRawIgnored:
        return descriptor.size;
    default:
        return 4;
    }
}

int RecordLengthOfVersion(const ColumnDescriptor* descriptors, int version)
{
    int length = 1;
    for (int i = 0; descriptors && descriptors[i].size != 0; ++i)
        if (descriptors[i].version <= version)
            length += ColumnWidth(descriptors[i]);
    return length;
}

} // namespace DataLayer
