// The record length that a record type gives its table files, measured on disk: the growth of a
// new file by one appended record.
#pragma once

#include "support/TestSupport.h"

#include <filesystem>
#include <string>

namespace datalayertest {

// `context`: what the array's constructor takes after the path, read-only flag and template store.
template <typename Array, typename... Context>
long RecordLengthOf(const std::string& fileName, Context... context)
{
    std::filesystem::path path = testsupport::MakeScratchFolder("length") / fileName;
    Array array(path, false, nullptr, context...);
    auto header = static_cast<long>(std::filesystem::file_size(path));
    array.Append(false);
    return static_cast<long>(std::filesystem::file_size(path)) - header;
}

} // namespace datalayertest
