#include "clicktracking/LinkCollection.h"

#include "clicktracking/LinkDocumentReader.h"
#include "clicktracking/LinkFile.h"
#include "clicktracking/XmlObjectStream.h"

#include "utility/files/ReplaceFile.h"
#include "utility/runtime/ZqkException.h"

namespace LinkTracker {

namespace {

ObjectStream::CStreamableObjectTypeInfoImpl<CLinkCollection>
    collectionTypeInfo("LinkTracker-LinkCollection");

} // namespace

void CLinkCollection::RemoveLinkAt(int index)
{
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CLinkCollection::GetTypeInfo(ObjectStream::IStreamableObjectTypeInfo*& typeInfo) const
{
    typeInfo = &collectionTypeInfo;
    return true;
}

bool CLinkCollection::Save(ObjectStream::IObjectStream& stream) const
{
    if (!stream.BeginObjectSave())
        return false;
    for (const CLink& link : links_)
        if (!stream.SaveObject(link))
            return false;
    return stream.EndObjectSave();
}

bool CLinkCollection::Load(ObjectStream::IObjectStream& stream)
{
    if (!stream.BeginObjectLoad())
        return false;
    links_.clear();
    CLink link;
    while (stream.LoadPreCreatedObject(link)) {
        links_.push_back(link);
        link = CLink();
    }
    return stream.EndObjectLoad();
}

// Read as a stream, not through the object stream's tree of the whole document, which takes many
// times the file's size.
void CLinkCollection::Load(const std::filesystem::path& path, struct stat* status)
{
    BoundedLinkFile file(path);
    Take(ReadLinkDocument(file));
    if (status)
        *status = file.Status();
}

void CLinkCollection::Take(LinkDocument document)
{
    links_ = std::move(document.links);
    if (document.badNumber)
        ThrowZqkException(kLoadErrorText, 0);
}

// The click-tracking tab of the one running program is the file's only writer, so what an
// interrupted save left beside the file can go.
void CLinkCollection::Save(const std::filesystem::path& path) const
{
    RemoveStaleTemporaries(path);
    ObjectStream::CXmlObjectStream2 stream;
    if (!stream.SaveObject(*this) || !stream.SaveDocument(path))
        ThrowZqkException(kSaveErrorText, 0);
}

} // namespace LinkTracker
