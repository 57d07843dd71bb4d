/*
 * Keeps a message as a tree of MIME parts whose root also carries the message header, beside a
 * list of the attachments found in that tree. Loading goes through Parse, which builds and
 * simplifies a separate tree before taking it over. Body edits change the tree in place or put a
 * new root there; SetRoot then passes the old header on, so subject and addresses survive a change
 * of structure. The list shares its parts with the tree and is rebuilt by CollectAttachments, not
 * by SetRoot.
 */
#include "mime/Message.h"

#include "mime/MimeAttachment.h"
#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipart.h"
#include "mime/MimeMultipartAlternative.h"
#include "mime/MimeMultipartMixed.h"
#include "mime/MimeMultipartSecure.h"
#include "mime/MimeText.h"
#include "utility/text/AsciiCase.h"
#include "utility/files/FileOpenMode.h"
#include "utility/html/HtmlText.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/files/RetryFile.h"
#include "utility/text/TrimText.h"
#include "utility/runtime/ZqkException.h"

#include <utility>

namespace {

using EntityPtr = CMessage::EntityPtr;

bool HasType(const CMimeEntity& part, std::string_view mediaType, std::string_view subtype)
{
    return EqualsNoCaseAscii(part.GetMediaType(), mediaType) &&
           EqualsNoCaseAscii(part.GetMediaSubtype(), subtype);
}

std::shared_ptr<CMimeText> NewPlainTextPart(std::string_view text)
{
    auto part = std::make_shared<CMimeText>();
    part->SetBody(text);
    return part;
}

// A text/plain part converted from a text/html part object; null when it is none or the
// conversion fails.
std::shared_ptr<CMimeText> ConvertHtmlPart(const EntityPtr& html)
{
    // The cast of a null pointer gives null, so callers can pass the result of a failed search
    // directly.
    if (!dynamic_cast<CMimeText*>(html.get()))
        return nullptr;
    std::string text;
    if (!HtmlToText(html->GetBody(), &text))
        return nullptr;
    return NewPlainTextPart(text);
}

// The plain part found below the part, or one converted from its HTML part; null when neither.
EntityPtr PlainTextOf(const EntityPtr& part)
{
    if (EntityPtr plain = FindMimePart(part, "text", "plain"))
        return plain;
    return ConvertHtmlPart(FindMimePart(part, "text", "html"));
}

} // namespace

std::shared_ptr<CMimeEntity> FindMimePart(const std::shared_ptr<CMimeEntity>& part,
                                          std::string_view mediaType, std::string_view subtype)
{
    // The search order is the part itself, then its direct children, then the nested multiparts,
    // depth first. A text/plain part directly below the root is therefore found before one inside
    // an earlier multipart/alternative.
    if (!part)
        return nullptr;
    if (HasType(*part, mediaType, subtype) && !IsAttachmentPart(*part))
        return part;
    auto* multipart = dynamic_cast<CMimeMultipart*>(part.get());
    if (!multipart)
        return nullptr;
    std::ptrdiff_t direct = multipart->FindPart(mediaType, subtype);
    if (direct >= 0)
        return multipart->GetPart(static_cast<std::size_t>(direct));
    // Only nested multiparts are entered here; the other children were already covered by
    // FindPart.
    for (std::size_t index = 0; index < multipart->GetPartCount(); ++index) {
        EntityPtr child = multipart->GetPart(index);
        if (!dynamic_cast<CMimeMultipart*>(child.get()))
            continue;
        if (EntityPtr found = FindMimePart(child, mediaType, subtype))
            return found;
    }
    return nullptr;
}

CMessage::CMessage() : root_(std::make_shared<CMimeText>()) {}

CMessage::CMessage(const CMessage& other) : root_(other.root_ ? other.root_->Clone() : nullptr)
{
    // The list is collected anew from the clone, since copying the other message's list would
    // share its parts. A source without a root makes this throw.
    CollectAttachments();
}

CMessage& CMessage::operator=(const CMessage& other)
{
    if (this == &other)
        return *this;
    root_ = other.root_ ? other.root_->Clone() : nullptr;
    CollectAttachments();
    return *this;
}

// Walks the tree with a stack of its own instead of recursion. A multipart is opened rather than
// listed, so only leaf parts end up in attachments_.
void CMessage::CollectAttachments()
{
    attachments_.clear();
    if (!root_)
        ThrowZqkException(InternalErrorText());
    std::vector<EntityPtr> pending{root_};
    while (!pending.empty()) {
        EntityPtr part = std::move(pending.back());
        pending.pop_back();
        if (auto* multipart = dynamic_cast<CMimeMultipart*>(part.get())) {
            // Children pushed last first, so they are visited in order.
            for (std::size_t index = multipart->GetPartCount(); index-- > 0;)
                pending.push_back(multipart->GetPart(index));
        } else if (IsAttachmentPart(*part)) {
            attachments_.push_back(part);
        }
    }
}

void CMessage::Parse(std::string_view text)
{
    // All work happens in a separate message, so an exception on the way leaves this one as it
    // was. AssignRoot is used because SetRoot would pass on the header of the default root.
    // Attachments are collected after Simplify, which may replace the root.
    CMessage parsed;
    parsed.AssignRoot(CreateMimeEntity(text));
    parsed.Simplify();
    parsed.CollectAttachments();
    root_ = std::move(parsed.root_);
    attachments_ = std::move(parsed.attachments_);
}

bool CMessage::LoadFromFile(const std::filesystem::path& path)
{
    return CallEx("CMessage::LoadFromFile", [&] {
        CRetryStdioFile file;
        FileException error(FileException::Cause::none, -1, path);
        if (!file.Open(path, FileMode::modeRead | FileMode::shareDenyNone, &error))
            throw error;
        std::string text(file.GetLength(), '\0');
        // Cut to the number of bytes actually read, which can be less than the file length;
        // otherwise the text would end in NUL characters.
        text.resize(file.Read(text.data(), text.size()));
        file.Close();
        if (text.empty())
            ThrowZqkException("The message file is empty.");
        Parse(text);
    });
}

bool CMessage::SaveToFile(const std::filesystem::path& path) const
{
    // Checked before the file is opened, so a message without a root does not create or overwrite
    // anything.
    if (!root_)
        return false;
    return CallEx("CMessage::SaveToFile", [&] {
        CRetryStdioFile file(path,
                             FileMode::modeCreate | FileMode::modeWrite | FileMode::shareExclusive);
        file.WriteString(GetText());
        // Closed inside the lambda, so that an exception from closing still passes through CallEx.
        file.Close();
    });
}

std::string CMessage::GetText() const
{
    return root_ ? root_->GetText() : std::string();
}

EntityPtr CMessage::GetRoot() const
{
    if (!root_)
        ThrowZqkException(InternalErrorText());
    return root_;
}

// Makes a part the new root and hands it the header of the old one, which must happen before the
// old root is released. The part must not be null while a root exists. Setting the present root
// again changes nothing.
void CMessage::SetRoot(EntityPtr part)
{
    if (root_ && part != root_)
        part->InheritHeaders(*root_);
    root_ = std::move(part);
}

// Replaces the root without passing on any header, for a tree that brings its own.
void CMessage::AssignRoot(EntityPtr part)
{
    root_ = std::move(part);
}

void CMessage::Simplify()
{
    auto* multipart = dynamic_cast<CMimeMultipart*>(root_.get());
    if (!multipart)
        return;
    multipart->Normalize();
    // A multipart with a single part is replaced by that part. GetPart hands over a shared
    // pointer, which keeps the child alive when its parent is released. Only one level is removed:
    // the new root is not simplified in turn.
    if (multipart->GetPartCount() == 1)
        SetRoot(multipart->GetPart(0));
}

bool CMessage::IsRootType(std::string_view mediaType, std::string_view subtype) const
{
    return root_ && HasType(*root_, mediaType, subtype);
}

std::string CMessage::GetHeaderText() const
{
    return GetRoot()->GetHeaderText();
}

std::string CMessage::GetHeader(std::string_view name) const
{
    return GetRoot()->GetHeaderValue(name);
}

void CMessage::SetHeader(std::string_view name, std::string_view value)
{
    GetRoot()->SetHeaderValue(name, value);
}

void CMessage::RemoveHeader(std::string_view name)
{
    GetRoot()->RemoveHeader(name);
}

std::string CMessage::GetFromAddress() const
{
    return FirstMailbox("From").GetAddress(true);
}

std::string CMessage::GetToAddress() const
{
    return FirstMailbox("To").GetAddress(true);
}

std::string CMessage::GetFromName() const
{
    return FirstMailbox("From").GetDisplayName();
}

std::string CMessage::GetToName() const
{
    return FirstMailbox("To").GetDisplayName();
}

// Reads the first field of that name and skips entries with neither address nor display name. A
// missing field gives an empty EmailAddress, so the getters above need no check of their own.
EmailAddress CMessage::FirstMailbox(std::string_view fieldName) const
{
    const CMimeHeader& header = GetRoot()->GetHeader();
    auto field = header.Find(fieldName);
    if (field == header.end())
        return {};
    for (const EmailAddress& address : ReadFieldAddresses(*field)) {
        if (!address.GetAddress(false).empty() || !address.GetDisplayName().empty())
            return address;
    }
    return {};
}

// True means that no HTML part was found outside the attachments, so it also holds for a message
// with no text at all.
bool CMessage::IsPlainText() const
{
    return !FindMimePart(root_, "text", "html");
}

// HTML is preferred when both forms exist; InsertText relies on this matching IsPlainText.
std::string CMessage::GetBody() const
{
    if (EntityPtr html = FindMimePart(root_, "text", "html"))
        return html->GetBody();
    if (EntityPtr plain = FindMimePart(root_, "text", "plain"))
        return plain->GetBody();
    return {};
}

std::string CMessage::GetPlainText() const
{
    // Starting at the multipart/alternative keeps the search inside the body. From a
    // multipart/mixed root, a text/plain note beside the alternative would be found first, as
    // direct children come before nested ones.
    EntityPtr start = FindMimePart(root_, "multipart", "alternative");
    if (!start)
        start = root_;
    if (EntityPtr plain = FindMimePart(start, "text", "plain")) {
        std::string body = plain->GetBody();
        // A plain part of nothing but white space does not count, and the HTML part is converted
        // instead.
        if (!TrimWhiteSpace(body).empty())
            return body;
    }
    if (EntityPtr html = FindMimePart(start, "text", "html")) {
        std::string text;
        return HtmlToText(html->GetBody(), &text) ? text : std::string();
    }
    return {};
}

void CMessage::SetBody(std::string_view text, bool isHtml)
{
    if (auto* alternative = dynamic_cast<CMimeMultipartAlternative*>(root_.get())) {
        if (isHtml) {
            alternative->SetText(text, true);
        } else {
            // The whole alternative is dropped for a single plain part, so attachments that were
            // inside it must leave the list as well.
            attachments_.clear();
            SetRoot(NewPlainTextPart(text));
        }
    } else if (auto* multipart = dynamic_cast<CMimeMultipart*>(root_.get());
               multipart && !dynamic_cast<CMimeMultipartSecure*>(multipart)) {
        multipart->SetText(text, isHtml);
    } else if (dynamic_cast<CMimeText*>(root_.get()) && !IsAttachmentPart(*root_) &&
               root_->GetMediaType() == "text") {
        if (isHtml) {
            auto alternativeRoot = std::make_shared<CMimeMultipartAlternative>();
            alternativeRoot->SetText(text, true);
            SetRoot(alternativeRoot);
        } else {
            SetRoot(NewPlainTextPart(text));
        }
    } else {
        // Reached for a root that is an attachment, is not text or is a secure multipart: it
        // becomes a part of a new multipart/mixed that also receives the text.
        auto mixed = std::make_shared<CMimeMultipartMixed>();
        EntityPtr oldRoot = root_;
        // SetRoot must come before RemoveNonContentFields: it copies the message header to the new
        // root while the old one still has it. The local oldRoot keeps the old part alive
        // meanwhile.
        SetRoot(mixed);
        oldRoot->RemoveNonContentFields();
        if (!mixed->AddPart(oldRoot))
            ThrowZqkException(InternalErrorText());
        mixed->SetText(text, isHtml);
    }
    Simplify();
}

// Adds text before or after the body's content (inside <body> when there is one), converting
// whichever side is plain when the other is HTML.
void CMessage::InsertText(std::string_view text, bool isHtml, bool atEnd)
{
    std::string body = GetBody();
    bool messageHasHtml = !IsPlainText();
    bool resultIsHtml = isHtml || messageHasHtml;
    std::string addition(text);
    // At most one side is converted. The body is copied for the call because the same string
    // receives the result.
    if (!messageHasHtml && isHtml)
        TextToHtml(std::string(body), &body, false);
    else if (messageHasHtml && !isHtml)
        TextToHtml(text, &addition, true);
    std::string separator = resultIsHtml ? "<BR>\n" : "\n";
    std::ptrdiff_t start = 0;
    std::ptrdiff_t end = 0;
    if (atEnd) {
        // Appending "x" to "<body>Hi</body>" inserts at offset 8, the start of the closing tag,
        // and gives "<body>Hi<BR>\nx</body>". Without such a tag the text goes to the very end.
        bool closed = FindHtmlTag(body, "/body", &start, &end);
        body.insert(closed ? static_cast<std::size_t>(start) : body.size(), separator + addition);
    } else {
        bool opened = FindHtmlTag(body, "body", &start, &end);
        body.insert(opened ? static_cast<std::size_t>(end) : 0, addition + separator);
    }
    // Adding HTML to a plain message passes true here, so SetBody may turn a plain text root into
    // a multipart/alternative.
    SetBody(body, resultIsHtml);
}

void CMessage::AppendText(std::string_view text, bool isHtml)
{
    InsertText(text, isHtml, true);
}

void CMessage::PrependText(std::string_view text, bool isHtml)
{
    InsertText(text, isHtml, false);
}

bool CMessage::TransformText(const TextTransform& transform)
{
    EntityPtr root = GetRoot();
    // Field by field in place, so a second field of a name changes itself and not the first, and
    // a received field whose name could not be set anew is changed like any other.
    CMimeHeader header;
    for (const HeaderField& field : root->GetHeader()) {
        std::string value = DecodeFieldValue(field);
        std::string changed = value;
        transform(changed, false);
        // An unchanged field is stored as it was, without being encoded again. A field that the
        // transform empties is left out, but one that was already empty stays.
        if (changed == value)
            header.AppendStoredField(field);
        else if (!changed.empty())
            header.AppendStoredField(MakeHeaderField(field.name, changed));
    }
    // The header is swapped after the loop, which was still reading the old one.
    root->ReplaceHeader(std::move(header));
    for (std::string_view subtype : {"plain", "html"}) {
        // The raw pointer outlives the temporary shared pointer because the tree under root still
        // owns the part. When no such part is found, the cast gives null.
        if (auto* text = dynamic_cast<CMimeText*>(FindMimePart(root, "text", subtype).get()))
            text->TransformBody(transform);
    }
    return true;
}

// Leaves the message with a plain body, chosen by the type of the root. A false result means that
// no plain text could be obtained and the root was not replaced.
bool CMessage::ReduceToPlainText()
{
    if (IsRootType("text", "plain"))
        return true;
    if (IsRootType("text", "html")) {
        EntityPtr plain = ConvertHtmlPart(root_);
        if (!plain)
            return false;
        SetRoot(plain);
        return true;
    }
    if (IsRootType("multipart", "mixed"))
        return ReduceMixedToPlainText();
    if (IsRootType("multipart", "alternative") || IsRootType("multipart", "related")) {
        EntityPtr plain = PlainTextOf(root_);
        if (!plain)
            return false;
        // The plain part takes the place of the whole multipart, so its other parts, such as
        // embedded images, are dropped.
        SetRoot(plain);
        return true;
    }
    return false;
}

bool CMessage::ReduceMixedToPlainText()
{
    auto* mixed = dynamic_cast<CMimeMultipart*>(root_.get());
    if (!mixed || mixed->GetPartCount() == 0)
        return false;
    // Only the first part is treated as the body; the others stay in the multipart. This pointer
    // also keeps the part alive after RemovePart, so it can be put back.
    EntityPtr body = mixed->GetPart(0);
    EntityPtr plain;
    if (HasType(*body, "text", "plain"))
        return true;
    if (HasType(*body, "text", "html"))
        plain = ConvertHtmlPart(body);
    else if (HasType(*body, "multipart", "alternative") || HasType(*body, "multipart", "related"))
        plain = PlainTextOf(body);
    if (!plain)
        return false;
    mixed->RemovePart(0);
    if (!mixed->AddPart(plain)) {
        // The body goes back where it was rather than leave the message without a text.
        mixed->PushPart(body);
        // The restored part is the last one at this point: with three parts, index 2 moves to the
        // front.
        mixed->MovePartToFront(mixed->GetPartCount() - 1);
        WriteLog(LogLevel::Error, "A plain-text body was refused by its multipart/mixed part.");
        return false;
    }
    mixed->Normalize();
    return true;
}
