// A file of records to import, read one record (a sequence of field texts) at a time.
#pragma once

#include "importexport/ImportException.h"

#include <string>
#include <vector>

namespace Import {

using Fields = std::vector<std::string>;

struct Source {
    virtual ~Source() = default;
    // Non-empty records of the whole file; the read position is kept.
    virtual int GetRecordCount() = 0;
    virtual void Rewind() = 0;
    // False at the end of the file; records without fields are skipped.
    virtual bool ReadNext() = 0;
    // The current record (empty before the first).
    virtual Fields GetFields() = 0;
    // The current record moved into `fields`, whose room the source may use again: afterwards
    // GetFields gives no telling what until the next record.
    virtual void TakeFields(Fields& fields) { fields = GetFields(); }
};

// ReadNext passing over broken records (BrokenRecord): for looking at a file's first records.
inline bool ReadNextReadable(Source& source)
{
    for (;;) {
        try {
            return source.ReadNext();
        } catch (const BrokenRecord&) {
        }
    }
}

} // namespace Import
