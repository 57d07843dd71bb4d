#include "mime/MimeMultipart.h"

#include "mime/HeaderParameters.h"
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipartAlternative.h"
#include "mime/MimeMultipartRelated.h"
#include "mime/MimeText.h"
#include "mime/MultipartScanner.h"
#include "utility/runtime/Guid.h"
#include "utility/log/Log.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

enum class MergeKind { alternative, related, plain };

MergeKind KindOf(const CMimeMultipart& multipart)
{
    if (dynamic_cast<const CMimeMultipartAlternative*>(&multipart))
        return MergeKind::alternative;
    if (dynamic_cast<const CMimeMultipartRelated*>(&multipart))
        return MergeKind::related;
    return MergeKind::plain;
}

bool CanMerge(const CMimeMultipart& target, const CMimeMultipart& other)
{
    MergeKind targetKind = KindOf(target);
    MergeKind otherKind = KindOf(other);
    if (targetKind == otherKind)
        return true;
    return other.GetPartCount() == 1 && otherKind != MergeKind::alternative;
}

std::string LowerAsciiCopy(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

bool EndsBoundary(char character)
{
    auto c = static_cast<unsigned char>(character);
    return c <= 0x20 || c == 0x7F ||
           std::string_view("@()<>,;:\"/[]?=").find(character) != std::string_view::npos;
}

// Where the boundary's value stands in a "Content-Type" value: after "boundary=" in the
// parameters, inside the quotes when it is quoted, trimmed.
struct BoundaryValue {
    std::size_t start = 0;
    std::size_t length = 0;
};

std::optional<BoundaryValue> FindBoundaryValue(std::string_view contentType)
{
    std::size_t parameters = contentType.find(';');
    if (parameters == std::string_view::npos)
        return std::nullopt;
    std::size_t found = LowerAsciiCopy(contentType).find("boundary=", parameters);
    if (found == std::string::npos)
        return std::nullopt;
    std::size_t start = found + 9;
    std::size_t end = start;
    if (start < contentType.size() && contentType[start] == '"') {
        ++start;
        end = contentType.find('"', start);
        if (end == std::string_view::npos)
            end = contentType.size();
    } else {
        while (end < contentType.size() && !EndsBoundary(contentType[end]))
            ++end;
    }
    std::string_view value = contentType.substr(start, end - start);
    std::size_t first = value.find_first_not_of(kWhiteSpaceChars);
    if (first == std::string_view::npos)
        return BoundaryValue{start, 0};
    std::size_t last = value.find_last_not_of(kWhiteSpaceChars);
    return BoundaryValue{start + first, last - first + 1};
}

} // namespace

CMimeMultipart::CMimeMultipart(const CMimeMultipart& other) : CMimeEntity(other)
{
    for (const auto& part : other.parts_)
        parts_.push_back(part->Clone());
    for (const auto& part : other.strays_)
        strays_.push_back(part->Clone());
}

CMimeMultipart& CMimeMultipart::operator=(const CMimeMultipart& other)
{
    if (this == &other)
        return *this;
    CMimeEntity::operator=(other);
    PartList parts;
    for (const auto& part : other.parts_)
        parts.push_back(part->Clone());
    PartList strays;
    for (const auto& part : other.strays_)
        strays.push_back(part->Clone());
    parts_ = std::move(parts);
    strays_ = std::move(strays);
    return *this;
}

void CMimeMultipart::InitializeHeader(std::string_view contentType)
{
    SetHeaderValue("Content-Type", contentType);
    SetBoundary(NewBoundary());
}

bool CMimeMultipart::Append(const std::shared_ptr<CMimeEntity>& other)
{
    auto* multipart = dynamic_cast<CMimeMultipart*>(other.get());
    if (!multipart || multipart == this || !CanMerge(*this, *multipart))
        return false;
    PartList children = multipart->parts_;
    PartList strays = multipart->TakeStrayParts();
    for (const auto& child : children)
        Adopt(child);
    for (const auto& stray : strays)
        Adopt(stray);
    return true;
}

void CMimeMultipart::Normalize()
{
    for (const auto& part : parts_)
        part->Normalize();
}

void CMimeMultipart::AppendTextTo(std::string& out) const
{
    CMimeEntity::AppendTextTo(out);
    std::string delimiter = "\n--" + GetBoundary();
    for (const auto& part : parts_) {
        out += delimiter;
        out += '\n';
        part->AppendTextTo(out);
        out += '\n';
    }
    out += delimiter;
    out += "--\n";
}

bool CMimeMultipart::ParseBody(std::string_view text, const HeaderLayout& layout)
{
    if (layout.bodyStart == std::string_view::npos)
        return false;
    std::string_view body = text.substr(std::min(layout.bodyStart, text.size()));
    MultipartLayout scan = ScanMultipartBody(body, GetBoundary());
    if (!scan.hasDelimiter) {
        CMimeEntity::SetBody(TrimEnd(body));
        return false;
    }
    CMimeEntity::SetBody(scan.preamble);
    MimePartBudget budget;
    TextJoinBatch joins;
    AddParsedParts(scan.parts);
    if (!MimePartBudget::IsSpent())
        Normalize();
    joins.Finish();
    if (MimeParseDepth() == 0 && !strays_.empty())
        WriteLog(LogLevel::Warning,
                 "A multipart/%s part holds %zu parts of a kind it cannot hold; they are kept "
                 "apart from its parts.",
                 GetMediaSubtype().c_str(), strays_.size());
    return true;
}

void CMimeMultipart::AddParsedParts(const std::vector<std::string_view>& texts)
{
    bool ruled = true;
    for (std::string_view text : texts) {
        std::shared_ptr<CMimeEntity> part = CreatePart(text);
        ruled = ruled && MimePartBudget::TakePart();
        if (ruled) {
            AddParsedPart(part);
            continue;
        }
        PushPart(part);
        if (auto* multipart = dynamic_cast<CMimeMultipart*>(part.get())) {
            for (const auto& stray : multipart->TakeStrayParts())
                PushPart(stray);
        }
    }
    if (!ruled)
        WriteLog(LogLevel::Warning,
                 "A message holds more than %d parts; the later parts of a multipart/%s part are "
                 "kept in the order they came.",
                 kMaxRuledMimeParts, GetMediaSubtype().c_str());
}

std::shared_ptr<CMimeEntity> CMimeMultipart::CreatePart(std::string_view text)
{
    return CreateMimeEntity(text);
}

std::shared_ptr<CMimeEntity> CMimeMultipart::GetPart(std::size_t index) const
{
    return parts_.at(index);
}

void CMimeMultipart::RemovePart(std::size_t index)
{
    if (index >= parts_.size())
        throw std::out_of_range("CMimeMultipart::RemovePart: no part at that index");
    parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CMimeMultipart::PushPart(std::shared_ptr<CMimeEntity> part)
{
    parts_.push_back(std::move(part));
    return true;
}

void CMimeMultipart::MovePartToFront(std::size_t index)
{
    if (index >= parts_.size())
        throw std::out_of_range("CMimeMultipart::MovePartToFront: no part at that index");
    auto position = parts_.begin() + static_cast<std::ptrdiff_t>(index);
    std::rotate(parts_.begin(), position, position + 1);
}

std::ptrdiff_t CMimeMultipart::FindPart(std::string_view mediaType, std::string_view subtype) const
{
    for (std::size_t index = 0; index < parts_.size(); ++index) {
        const CMimeEntity& part = *parts_[index];
        if (HeaderNamesEqual(part.GetMediaType(), mediaType) &&
            HeaderNamesEqual(part.GetMediaSubtype(), subtype) && !IsAttachmentPart(part))
            return static_cast<std::ptrdiff_t>(index);
    }
    return -1;
}

bool CMimeMultipart::IsTextBodyPart(const std::shared_ptr<CMimeEntity>& entity)
{
    if (!entity || entity->GetMediaType() != "text" || IsAttachmentPart(*entity))
        return false;
    std::string subtype = entity->GetMediaSubtype();
    return subtype == "plain" || subtype == "html";
}

bool CMimeMultipart::MoveTextPartsTo(CMimeMultipart& target)
{
    bool moved = false;
    for (std::size_t index = parts_.size(); index-- > 0;) {
        if (index < parts_.size() && IsTextBodyPart(parts_[index]) &&
            target.AddPart(parts_[index])) {
            parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(index));
            moved = true;
        }
    }
    return moved;
}

void CMimeMultipart::MoveAttachmentsToEnd()
{
    if (parts_.size() < 2)
        return;
    PartList attachments;
    PartList others;
    for (auto& part : parts_)
        (IsAttachmentPart(*part) ? attachments : others).push_back(std::move(part));
    parts_ = std::move(others);
    for (const auto& attachment : attachments)
        Adopt(attachment);
}

bool CMimeMultipart::MoveHtmlToEnd()
{
    std::ptrdiff_t index = FindPart("text", "html");
    if (index < 0)
        return false;
    std::shared_ptr<CMimeEntity> html = parts_[static_cast<std::size_t>(index)];
    RemovePart(static_cast<std::size_t>(index));
    Adopt(html);
    return true;
}

std::string CMimeMultipart::GetBoundary() const
{
    std::string contentType = GetHeaderValue("Content-Type");
    std::optional<BoundaryValue> value = FindBoundaryValue(contentType);
    if (value)
        return contentType.substr(value->start, value->length);
    // The RFC 2231 form "boundary*=charset''value" that a few mailers write.
    std::size_t parameters = contentType.find(';');
    if (parameters == std::string::npos)
        return {};
    return GetHeaderParameter(std::string_view(contentType).substr(parameters), "boundary");
}

void CMimeMultipart::SetBoundary(std::string_view boundary)
{
    if (boundary.empty())
        return;
    std::string value(TrimWhiteSpace(GetHeaderValue("Content-Type")));
    std::optional<BoundaryValue> old = FindBoundaryValue(value);
    if (value.empty())
        value = "multipart/mixed;\n\tboundary=\"" + std::string(boundary) + "\"";
    else if (old)
        value.replace(old->start, old->length, boundary);
    else
        value += "\n\t;boundary=\"" + std::string(boundary) + "\"";
    SetHeaderValue("Content-Type", value);
}

void CMimeMultipart::SetTypeParameter(std::string_view mediaType, std::string_view subtype)
{
    std::string boundary = GetBoundary();
    std::string type = std::string(mediaType) + "/" + std::string(subtype);
    SetHeaderValue("Content-Type",
                   GetMediaType() + "/" + GetMediaSubtype() + ";\n\ttype=\"" + type + "\"");
    SetBoundary(boundary);
}

std::string CMimeMultipart::NewBoundary()
{
    return "--next_part" + std::to_string(GetUniqueNumber());
}

CMimeMultipart::PartList CMimeMultipart::TakeStrayParts()
{
    return std::exchange(strays_, {});
}

void CMimeMultipart::Adopt(const std::shared_ptr<CMimeEntity>& part)
{
    if (!AddPart(part))
        strays_.push_back(part);
}

void CMimeMultipart::AddParsedPart(const std::shared_ptr<CMimeEntity>& part)
{
    PartList brought;
    if (auto* multipart = dynamic_cast<CMimeMultipart*>(part.get()))
        brought = multipart->TakeStrayParts();
    if (!Append(part))
        Adopt(part);
    for (const auto& stray : brought)
        Adopt(stray);
}

bool CMimeMultipart::RemovePartObject(const CMimeEntity* part)
{
    auto found = std::find_if(parts_.begin(), parts_.end(),
                              [part](const auto& child) { return child.get() == part; });
    if (found == parts_.end())
        return false;
    parts_.erase(found);
    return true;
}
