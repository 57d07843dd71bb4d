#include "clicktracking/ObjectStream.h"

namespace ObjectStream {

namespace {

// Made on first use, so type infos of any translation unit can add themselves during static
// initialisation whatever the order of the units.
std::vector<const IStreamableObjectTypeInfo*>& RegistryList()
{
    static std::vector<const IStreamableObjectTypeInfo*> types;
    return types;
}

} // namespace

void TypeRegistry::Add(const IStreamableObjectTypeInfo* typeInfo)
{
    RegistryList().push_back(typeInfo);
}

void TypeRegistry::RegisterAllWith(IObjectStream& stream)
{
    for (const IStreamableObjectTypeInfo* typeInfo : RegistryList())
        stream.RegisterTypeInfo(typeInfo);
}

const std::vector<const IStreamableObjectTypeInfo*>& TypeRegistry::Types()
{
    return RegistryList();
}

} // namespace ObjectStream
