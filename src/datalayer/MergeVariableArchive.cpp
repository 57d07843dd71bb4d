/*
 * Stores the calling thread's variable map as text and restores it. Writing composes the archive's
 * fields by hand, while reading leaves them to Boost, so the order of fields written here must
 * match what the serialize function for a variable expects.
 */
#include "datalayer/MergeVariableArchive.h"

#include "datalayer/MergeVariableSerialization.h"
#include "datalayer/MergeVariables.h"

#include "utility/runtime/ZqkException.h"
#include "utility/text/TextArchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/serialization/map.hpp>

#include <algorithm>
#include <sstream>

namespace {

bool HasLiteralValue(const VariableMap& variables)
{
    return std::any_of(variables.begin(), variables.end(),
                       [](const auto& entry) { return entry.second.literal; });
}

template <typename InputArchive>
VariableMap ReadArchive(const std::string& text, const char* objectName)
{
    std::istringstream input(text);
    InputArchive archive(input);
    VariableMap variables;
    archive >> boost::serialization::make_nvp(objectName, variables);
    return variables;
}

} // namespace

std::string SaveVariables()
{
    const VariableMap& variables = GetVariables();
    // A single literal value switches the whole map to version 1, and then each variable carries
    // the extra flag.
    const int variableVersion = HasLiteralValue(variables) ? 1 : 0;
    // Version 5 is the form stored texts have always had, whatever Boost would write now.
    TextArchiveWriter writer(5);
    writer.ClassInformation(0).Number(static_cast<long long>(variables.size())).Number(0);
    bool first = true;
    for (const auto& [name, variable] : variables) {
        // Later entries carry data alone: a second one could read "9 Full-Name 3 Ann 0".
        if (first)
            writer.ClassInformation(0); // the (name, variable) pair
        writer.Text(name);
        if (first)
            writer.ClassInformation(variableVersion);
        writer.Text(variable.value).Number(variable.html);
        if (variableVersion >= 1)
            writer.Number(variable.literal ? 1 : 0);
        first = false;
    }
    return writer.Result();
}

void LoadVariables(const std::string& text)
{
    VariableMap& current = GetVariables();
    // The old values go before anything is parsed, and the new map is assigned only once read
    // completely, so a broken text leaves no partial set behind.
    current.clear();
    if (text.empty())
        return;
    try {
        if (text.compare(0, 5, "<?xml") == 0)
            current = ReadArchive<boost::archive::xml_iarchive>(text, "GetVariables()");
        else
            current = ReadArchive<boost::archive::text_iarchive>(text, "vars");
    } catch (const boost::archive::archive_exception& error) {
        ThrowZqkException(error.what(), 0);
    }
}
