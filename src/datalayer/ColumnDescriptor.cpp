/*
 * Computes column widths and record lengths from a descriptor array for a given table version.
 */
#include "datalayer/ColumnDescriptor.h"

namespace DataLayer {

int CharacterLimit(const ColumnDescriptor& descriptor, int version)
{
    bool widened = descriptor.type == columnText && descriptor.widenedVersion != 0 &&
                   version >= descriptor.widenedVersion;
    return widened ? descriptor.size : 0;
}

int ColumnWidth(const ColumnDescriptor& descriptor, int version)
{
    switch (descriptor.type) {
    case columnText: {
        int characters = CharacterLimit(descriptor, version);
        // A size of 128 takes 129 bytes while it counts bytes and 513 once widened (128 * 4 + 1).
        return (characters ? characters * maxUtf8CharacterBytes : descriptor.size) + 1;
    }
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
    // Size 0 ends the array, so a memo or counter entry needs a nonzero size although its width
    // ignores it.
    for (int i = 0; descriptors && descriptors[i].size != 0; ++i)
        if (descriptors[i].version <= version)
            length += ColumnWidth(descriptors[i], version);
    return length;
}

} // namespace DataLayer
