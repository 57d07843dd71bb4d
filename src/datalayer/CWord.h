// The one-column records of the word lists that rules keep in their side files (subject words,
// body words): one word, phrase or pattern per record, in list order.
#pragma once

#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"

#include <string>

namespace DataLayer {

class CWord : public CSSItem {
public:
    static constexpr int maxWordLength = 512;

    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors();

    std::string GetWord() const { return GetField(1); }
    void SetWord(const std::string& word) { SetField(1, word); }
    void Reset() { SetWord({}); }
};

using CWords = CSSArray<CWord>;

} // namespace DataLayer
