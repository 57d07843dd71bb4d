// Streaming a tree of objects: each object names its type and writes and reads its own values
// through the stream. Results are flags; a stream never throws for a bad document, and the reason
// of a failure is left as the calling thread's last error.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ObjectStream {

class IObjectStream;
class IStreamableObjectTypeInfo;

class IStreamableObject {
public:
    virtual ~IStreamableObject() = default;
    virtual bool GetTypeInfo(IStreamableObjectTypeInfo*& typeInfo) const = 0;
    virtual bool Load(IObjectStream& stream) = 0;
    virtual bool Save(IObjectStream& stream) const = 0;
};

class IStreamableObjectTypeInfo {
public:
    virtual ~IStreamableObjectTypeInfo() = default;
    virtual bool GetTypeName(std::string& name) const = 0;
    // Stores a new default object of the type in `object`, deleting the one it held.
    virtual bool CreateObject(std::unique_ptr<IStreamableObject>& object) const = 0;
};

class IObjectStream {
public:
    virtual ~IObjectStream() = default;
    virtual bool SaveObject(const IStreamableObject& object) = 0;
    // Creates the object from the type named by the next element, then loads it.
    virtual bool LoadObject(std::unique_ptr<IStreamableObject>& object) = 0;
    // Loads an existing object; its type must be the one the next element names.
    virtual bool LoadPreCreatedObject(IStreamableObject& object) = 0;
    virtual bool RegisterTypeInfo(const IStreamableObjectTypeInfo* typeInfo) = 0;
    virtual bool BeginObjectSave() = 0;
    virtual bool EndObjectSave() = 0;
    virtual bool WriteValue(const std::string& name, const std::string& value) = 0;
    virtual bool BeginObjectLoad() = 0;
    virtual bool EndObjectLoad() = 0;
    // A missing value reads as empty text.
    virtual bool ReadValue(const std::string& name, std::string& value) = 0;
};

// The process-wide list of every streamable type, in the order the types were made. Filled by
// the type-info objects as static initialisation runs, read-only afterwards, so it needs no lock.
class TypeRegistry {
public:
    static void Add(const IStreamableObjectTypeInfo* typeInfo);
    static void RegisterAllWith(IObjectStream& stream);
    static const std::vector<const IStreamableObjectTypeInfo*>& Types();
};

// The type info of a streamable class with a default constructor. Make exactly one per class, as
// a static object; it adds itself to the registry.
template <typename Streamable>
class CStreamableObjectTypeInfoImpl final : public IStreamableObjectTypeInfo {
public:
    explicit CStreamableObjectTypeInfoImpl(std::string typeName) : typeName_(std::move(typeName))
    {
        TypeRegistry::Add(this);
    }
    bool GetTypeName(std::string& name) const override
    {
        name = typeName_;
        return true;
    }
    bool CreateObject(std::unique_ptr<IStreamableObject>& object) const override
    {
        object = std::make_unique<Streamable>();
        return true;
    }

private:
    std::string typeName_;
};

} // namespace ObjectStream
