/*
 * Splits a multipart body into child entities, keeps them as a list and writes them back between
 * delimiter lines. Parsing scans the body for the boundary, creates an entity from each part's
 * text and offers it to this multipart: it is merged in, added as a child, or set aside as a stray
 * when the class refuses it. Strays pass from an inner multipart to the one around it, so a
 * refused part is not dropped. The boundary has no field of its own; it is read from
 * "Content-Type" whenever it is needed, so that header must be in place before the body is parsed
 * or written.
 */
#include "mime/MimeMultipart.h"

#include "mime/EncodedWords.h"
#include "mime/HeaderParameters.h"
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipartAlternative.h"
#include "mime/MimeMultipartRelated.h"
#include "mime/MimeMultipartSecure.h"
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

enum class MergeKind { alternative, related, plain, secure };

MergeKind KindOf(const CMimeMultipart& multipart)
{
    if (dynamic_cast<const CMimeMultipartSecure*>(&multipart))
        return MergeKind::secure;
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
    if (targetKind == MergeKind::secure || otherKind == MergeKind::secure)
        return false; // signed and encrypted content is kept as it came
    // Two multiparts of one kind merge whatever their size. Otherwise the other must hold exactly
    // one part and not be an alternative: a related with one part goes into a mixed, a related
    // with two does not.
    if (targetKind == otherKind)
        return true;
    return other.GetPartCount() == 1 && otherKind != MergeKind::alternative;
}

// A boundary that is no token (RFC 2045) must be quoted.
bool NeedsQuotes(std::string_view boundary)
{
    return boundary.find_first_of(" ()<>@,;:\\\"/[]?=\t") != std::string_view::npos;
}

// The "boundary" parameter of the entity's "Content-Type"; "" when it has none.
std::string BoundaryOf(const CMimeEntity& entity)
{
    std::string boundary;
    entity.GetHeader().GetParameter("Content-Type", "boundary", &boundary);
    return std::string(TrimWhiteSpace(boundary));
}

bool DeclaresContentType(std::string_view part)
{
    CMimeHeader header;
    // The result of Parse is not needed: a refused header leaves no fields and so counts as
    // declaring no type.
    header.Parse(part.substr(0, HeaderEnd(part)));
    return header.HasField("Content-Type");
}

// Whether the section's own header declares a multipart with this boundary (a nested multipart
// that reuses its parent's boundary). Only a header that holds the boundary text is parsed.
bool DeclaresBoundary(std::string_view section, std::string_view boundary)
{
    std::string_view header = section.substr(0, HeaderEnd(section));
    if (header.find(boundary) == std::string_view::npos)
        return false;
    CMimeEntity probe;
    probe.ParseHeader(header);
    return probe.GetMediaType() == "multipart" && BoundaryOf(probe) == boundary;
}

// The texts of the parts, white-space-only sections left out. A part that reuses this boundary
// takes the sections after it up to the closing delimiter that belongs to it, so its own parts
// stay inside it.
std::vector<std::string_view> PartTexts(std::string_view body, const MultipartLayout& scan,
                                        std::string_view boundary)
{
    std::vector<std::string_view> texts;
    const std::vector<MultipartSection>& sections = scan.parts;
    for (std::size_t index = 0; index < sections.size(); ++index) {
        const MultipartSection& section = sections[index];
        if (section.blank)
            continue;
        std::size_t closing = index;
        while (closing < sections.size() && !sections[closing].closes)
            ++closing;
        // Without a closing delimiter further on there is nothing to take in, so the section
        // stands alone. Suppose section 1 declares this same boundary and section 3 is the next
        // that closes: the part then runs from the start of 1 to the end of 3, and the loop goes
        // on with 4.
        if (closing == sections.size() || !DeclaresBoundary(section.text, boundary)) {
            texts.push_back(section.text);
            continue;
        }
        // The section's text is a view into body, so the distance between the two data pointers is
        // its offset there; a copied section text would break this.
        auto start = static_cast<std::size_t>(section.text.data() - body.data());
        texts.push_back(TrimWhiteSpaceEnd(body.substr(start, sections[closing].end - start)));
        index = closing;
    }
    return texts;
}

} // namespace

CMimeMultipart::CMimeMultipart(const CMimeMultipart& other)
    : CMimeEntity(other), epilogue_(other.epilogue_)
{
    // Clone is virtual, so each child keeps its own class; copying the pointers would leave both
    // multiparts sharing their children.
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
    // The clones are gathered in locals, so the two lists are replaced only after all cloning has
    // succeeded.
    PartList parts;
    for (const auto& part : other.parts_)
        parts.push_back(part->Clone());
    PartList strays;
    for (const auto& part : other.strays_)
        strays.push_back(part->Clone());
    parts_ = std::move(parts);
    strays_ = std::move(strays);
    epilogue_ = other.epilogue_;
    return *this;
}

void CMimeMultipart::InitializeHeader(std::string_view contentType)
{
    // The type must be set first: SetBoundary adds its parameter to the value it finds, and would
    // write multipart/mixed if there were none.
    SetHeaderValue("Content-Type", contentType);
    SetBoundary(NewBoundary());
}

// Takes in the children of another multipart, not the multipart itself: its header, preamble and
// epilogue are not carried over. The result is true once merging is allowed, even if single
// children are refused, as those become strays here. The other keeps its list, so both then refer
// to the same child objects.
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
    // The delimiter brings its own leading LF in addition to the one after each part. With
    // boundary b and one part P the output is "\n--b\nP\n\n--b--\n", behind the header and the
    // preamble, which is held as this entity's body.
    std::string delimiter = "\n--" + GetBoundary();
    for (const auto& part : parts_) {
        out += delimiter;
        out += '\n';
        part->AppendTextTo(out);
        out += '\n';
    }
    out += delimiter;
    out += "--\n";
    if (!epilogue_.empty()) {
        out += epilogue_;
        out += '\n';
    }
}

// Returns false, which makes CreateMimeEntity fall back to a plain entity, when there is no body
// or no delimiter. Otherwise the text before the first delimiter becomes the stored body, the text
// behind the last one the epilogue, and the sections between them the parts.
bool CMimeMultipart::ParseBody(std::string_view text, const HeaderLayout& layout)
{
    if (layout.bodyStart == std::string_view::npos)
        return false;
    // substr throws when the start lies beyond the end, so the start is capped at the size of the
    // text.
    std::string_view body = text.substr(std::min(layout.bodyStart, text.size()));
    std::string boundary = GetBoundary();
    MultipartLayout scan = ScanMultipartBody(body, boundary);
    if (!scan.hasDelimiter) {
        CMimeEntity::SetBody(TrimWhiteSpaceEnd(body));
        return false;
    }
    CMimeEntity::SetBody(scan.preamble);
    // Without the white space at its end, which a parent's delimiter line would add to again.
    epilogue_ = WithLfLineEnds(TrimWhiteSpaceEnd(scan.epilogue));
    // Opens an allowance when this multipart is parsed directly; inside CreateMimeEntity it joins
    // the one already open. It must exist before the first part is added.
    MimePartBudget budget;
    TextJoinBatch joins;
    AddParsedParts(PartTexts(body, scan, boundary));
    // Once the allowance is used up the parts stay in the order they came, which sorting would
    // undo.
    if (!MimePartBudget::IsSpent())
        Normalize();
    joins.Finish();
    // At depth 0 no CreateMimeEntity call is running that could wrap the strays and no enclosing
    // multipart collects them, so they stay in this object until TakeStrayParts is called.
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
        // The part is created first, so its own children have drawn on the allowance before it
        // does: a nested multipart with three leaf parts uses four in all. Once ruled is false it
        // stays false for the remaining texts.
        ruled = ruled && MimePartBudget::TakePart();
        if (ruled) {
            AddParsedPart(part);
            continue;
        }
        PushPart(part);
        if (auto* multipart = dynamic_cast<CMimeMultipart*>(part.get())) {
            // Unruled parts bypass AddParsedPart, so the strays of a nested multipart are
            // collected here and placed right behind it.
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
    // In a digest a part without a type is a message (RFC 2046 section 5.1.5).
    if (GetMediaSubtype() == "digest" && !DeclaresContentType(text))
        return CreateMimeEntity("Content-Type: message/rfc822\n" + std::string(text));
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

// Appends without asking AddPart, so the rules of the class do not apply and the result is always
// true.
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
    // Rotating keeps the order of the others: index 2 of a, b, c, d gives c, a, b, d.
    std::rotate(parts_.begin(), position, position + 1);
}

std::ptrdiff_t CMimeMultipart::FindPart(std::string_view mediaType, std::string_view subtype) const
{
    for (std::size_t index = 0; index < parts_.size(); ++index) {
        const CMimeEntity& part = *parts_[index];
        // Attachments are passed over, so an attached HTML file is not mistaken for the HTML body
        // of the message.
        if (EqualsNoCaseAscii(part.GetMediaType(), mediaType) &&
            EqualsNoCaseAscii(part.GetMediaSubtype(), subtype) && !IsAttachmentPart(part))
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
    // Runs from the back so that erasing does not shift the parts still to be visited. The target
    // therefore receives them in reverse: plain, html arrives as html, then plain. A part the
    // target refuses stays here.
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
    // The loop has moved the pointers out, so the list must be replaced before anything is added
    // to it. Both groups keep their inner order; the attachments go through Adopt, so one that the
    // class refuses becomes a stray.
    parts_ = std::move(others);
    for (const auto& attachment : attachments)
        Adopt(attachment);
}

bool CMimeMultipart::MoveHtmlToEnd()
{
    std::ptrdiff_t index = FindPart("text", "html");
    if (index < 0)
        return false;
    // This copy of the pointer keeps the part alive between its removal and its return to the
    // list.
    std::shared_ptr<CMimeEntity> html = parts_[static_cast<std::size_t>(index)];
    RemovePart(static_cast<std::size_t>(index));
    Adopt(html);
    return true;
}

std::string CMimeMultipart::GetBoundary() const
{
    return BoundaryOf(*this);
}

void CMimeMultipart::SetBoundary(std::string_view boundary)
{
    if (boundary.empty())
        return;
    auto field = header_.Find("Content-Type");
    std::string value(TrimWhiteSpace(field == header_.end() ? std::string()
                                                            : UnfoldHeaderValue(field->value)));
    std::string quoted = "\"" + std::string(boundary) + "\"";
    if (value.empty()) {
        value = "multipart/mixed;\n\tboundary=" + quoted;
    } else {
        // A boundary written bare stays bare: only the parameter's value changes.
        std::optional<ParameterMatch> old = FindParameter(value, "boundary");
        // With boundary=abc stored, a new x1 is written bare, but "a b" is quoted because of its
        // space. A missing, empty or already quoted old value leads to quotes as well.
        bool bare = old && old->valueStart < value.size() && value[old->valueStart] != '"' &&
                    !NeedsQuotes(boundary);
        value = WriteParameter(value, "boundary", bare ? std::string(boundary) : quoted);
    }
    SetHeaderValue("Content-Type", value);
}

void CMimeMultipart::SetTypeParameter(std::string_view mediaType, std::string_view subtype)
{
    // The field is rebuilt from type and subtype alone, which drops its other parameters, so the
    // boundary is read beforehand and put back at the end.
    std::string boundary = GetBoundary();
    std::string type = std::string(mediaType) + "/" + std::string(subtype);
    SetHeaderValue("Content-Type",
                   GetMediaType() + "/" + GetMediaSubtype() + ";\n\ttype=\"" + type + "\"");
    SetBoundary(boundary);
}

std::string CMimeMultipart::NewBoundary()
{
    // The two leading hyphens belong to the boundary itself: for number 42 the delimiter line
    // reads "----next_part42".
    return "--next_part" + std::to_string(GetUniqueNumber());
}

CMimeMultipart::PartList CMimeMultipart::TakeStrayParts()
{
    // The list is emptied as it is handed over, so a second call returns nothing and no stray is
    // placed twice.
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
    // Compares addresses, not content. The pointer may dangle after the erase if the list held the
    // last reference.
    auto found = std::find_if(parts_.begin(), parts_.end(),
                              [part](const auto& child) { return child.get() == part; });
    if (found == parts_.end())
        return false;
    parts_.erase(found);
    return true;
}
