#include "clicktracking/LinkCollection.h"

#include "clicktracking/XmlObjectStream.h"

#include "utility/files/ReplaceFile.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string ReadLinkFile(const std::filesystem::path& path, struct stat* status)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        ThrowZqkException(kLoadErrorText, 0);
    struct stat opened {};
    std::string bytes;
    bool read = fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode);
    const bool tooLarge = read && std::uint64_t(opened.st_size) > kLargestLinkFile;
    // Read up to the bound and one byte past it, so a file that grew since fstat is seen too.
    if (read && !tooLarge) {
        bytes.resize(static_cast<std::size_t>(opened.st_size) + 1);
        std::size_t done = 0;
        for (;;) {
            if (done == bytes.size())
                bytes.resize(std::min(bytes.size() * 2, kLargestLinkFile + 1));
            const ssize_t count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                read = count == 0;
                break;
            }
            done += static_cast<std::size_t>(count);
            if (done > kLargestLinkFile)
                break;
        }
        bytes.resize(done);
    }
    close(descriptor);
    if (tooLarge || bytes.size() > kLargestLinkFile)
        ThrowZqkException(std::string(kLoadErrorText) + ": \"" + path.string() +
                              "\" is larger than " + std::to_string(kLargestLinkFile >> 20) +
                              " MB.",
                          0);
    if (!read)
        ThrowZqkException(kLoadErrorText, 0);
    if (status)
        *status = opened;
    return bytes;
}

void CLinkCollection::Load(const std::filesystem::path& path)
{
    LoadText(ReadLinkFile(path));
}

void CLinkCollection::LoadText(std::string_view bytes)
{
    ObjectStream::CXmlObjectStream2 stream;
    if (!stream.ParseDocument(bytes) || !stream.LoadPreCreatedObject(*this))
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
