// The ordered links of "LinkTracker.dat" and that file's reading and writing.
#pragma once

#include "clicktracking/Link.h"
#include "clicktracking/LinkDocumentReader.h"

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace LinkTracker {

inline constexpr const char* kLoadErrorText = "Error loading click tracking data";
inline constexpr const char* kSaveErrorText = "Error saving click tracking data";
// A file of links is a few kilobytes; one larger than this is refused unread.
inline constexpr std::size_t kLargestLinkFile = 64u << 20;

class CLinkCollection final : public ObjectStream::IStreamableObject {
public:
    int GetCount() const { return static_cast<int>(links_.size()); }
    // `index` must be within 0..GetCount()-1.
    CLink GetLink(int index) const { return links_.at(static_cast<std::size_t>(index)); }
    // The same without a copy, for views that show many links; valid until the next change.
    const CLink& LinkAt(int index) const { return links_.at(static_cast<std::size_t>(index)); }
    void SetLink(int index, const CLink& link) { links_.at(static_cast<std::size_t>(index)) = link; }
    void AddLink(const CLink& link) { links_.push_back(link); }
    void RemoveLinkAt(int index);
    void Clear() { links_.clear(); }

    bool GetTypeInfo(ObjectStream::IStreamableObjectTypeInfo*& typeInfo) const override;
    // Reads links until the next element is not a link: the end of the list, or a stray element
    // where reading stops.
    bool Load(ObjectStream::IObjectStream& stream) override;
    bool Save(ObjectStream::IObjectStream& stream) const override;

    // Throws kLoadErrorText (CZqkException, code 0) when the file is missing, unreadable, larger
    // than kLargestLinkFile (the text then names the file and the bound), not well-formed or
    // holds a bad number; the links read before a bad number stay. The file is read as it
    // streams by (LinkDocumentReader.h). `status`, when given, receives the status of the very
    // file read.
    void Load(const std::filesystem::path& path, struct stat* status = nullptr);
    // Replaces the file whole; throws kSaveErrorText.
    void Save(const std::filesystem::path& path) const;

    bool operator==(const CLinkCollection& other) const { return links_ == other.links_; }

private:
    void Take(LinkDocument document);

    std::vector<CLink> links_;
};

} // namespace LinkTracker
