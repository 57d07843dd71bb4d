/*
 * Turns a text part's stored bytes into UTF-8 and back. Reading undoes the transfer encoding and
 * then the charset; writing chooses the encoding from the text and relabels the charset where
 * needed. While a TextJoinBatch is open on the thread, Append gathers text in joinedText_, which
 * reading prefers over the stored body, and the batch's Finish has each surviving part encode it
 * once.
 */
#include "mime/MimeText.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/Charsets.h"
#include "utility/text/TextSearch.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kHtmlSeparator = "\n<br>\n<hr>\n";
const std::string kPlainSeparator = "\n" + std::string(80, '-') + "\n\n";

bool Has8BitBytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

// Charsets in which ASCII text does not stand for itself, so that relabelling is needed even for
// plain ASCII text stored in such a part.
bool IsAsciiCompatibleCharset(std::string_view charset)
{
    constexpr std::array<std::string_view, 7> incompatible{"utf-16", "utf-32",   "utf-7", "ucs-2",
                                                           "ucs-4",  "iso-2022", "hz-gb"};
    // Names are matched as prefixes, so "utf-16le" and "iso-2022-jp" count as incompatible. An
    // empty charset matches none of them and counts as compatible.
    return std::none_of(incompatible.begin(), incompatible.end(), [charset](std::string_view name) {
        return StartsWithNoCase(charset, name);
    });
}

} // namespace

namespace {

thread_local TextJoinBatch* currentJoinBatch = nullptr;

} // namespace

TextJoinBatch::TextJoinBatch() : previous_(currentJoinBatch)
{
    currentJoinBatch = this;
}

// Only unstacks the batch: joins still open are not encoded here, so Finish has to run first.
// Nested batches must end in reverse order of construction.
TextJoinBatch::~TextJoinBatch()
{
    currentJoinBatch = previous_;
}

void TextJoinBatch::Finish()
{
    for (const auto& weak : parts_) {
        if (auto part = std::dynamic_pointer_cast<CMimeText>(weak.lock()))
            part->FinishJoins();
    }
    parts_.clear();
}

TextJoinBatch* TextJoinBatch::Current()
{
    return currentJoinBatch;
}

CMimeText::CMimeText(const CMimeText& other) : CMimeEntity(other)
{
    // The base copy took the body as it stood before the joins, and the copy is in no batch's
    // list, so it encodes the gathered text at once.
    if (other.joinedText_)
        SetBody(*other.joinedText_);
}

CMimeText& CMimeText::operator=(const CMimeText& other)
{
    if (this == &other)
        return *this;
    CMimeEntity::operator=(other);
    // An open join of the old content would otherwise hide the assigned body from GetBody.
    joinedText_.reset();
    if (other.joinedText_)
        SetBody(*other.joinedText_);
    return *this;
}

CMimeText::CMimeText()
{
    header_.SetValue("Content-Type", "text/plain");
    header_.SetValue("Content-Transfer-Encoding", "7bit");
}

std::shared_ptr<CMimeEntity> CMimeText::Clone() const
{
    return std::make_shared<CMimeText>(*this);
}

bool CMimeText::Append(const std::shared_ptr<CMimeEntity>& other)
{
    // A null `other` gives a null cast, and the || stops before `other` is dereferenced.
    auto* text = dynamic_cast<CMimeText*>(other.get());
    if (!text || other->GetMediaType() != GetMediaType())
        return false;
    std::string subtype = GetMediaSubtype();
    if (text->GetMediaSubtype() != subtype || (subtype != "html" && subtype != "plain"))
        return false;
    std::string_view separator = subtype == "html" ? kHtmlSeparator : kPlainSeparator;
    TextJoinBatch* batch = TextJoinBatch::Current();
    std::weak_ptr<CMimeEntity> self = weak_from_this();
    // A part that no shared_ptr owns cannot be reached by the batch later, so it is encoded right
    // away.
    if (!batch || self.expired()) {
        SetBody(GetBody() + std::string(separator) + text->GetBody());
        return true;
    }
    if (!joinedText_) {
        joinedText_ = GetBody();
        batch->Add(std::move(self));
    }
    *joinedText_ += separator;
    *joinedText_ += text->GetBody();
    return true;
}

std::string CMimeText::GetBody() const
{
    if (joinedText_)
        return *joinedText_;
    ByteVector bytes;
    GetDecodedBody(bytes);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string charset = GetCharset();
    if (!Has8BitBytes(text) && IsAsciiCompatibleCharset(charset))
        return std::string(text);
    if (charset.empty())
        return UndeclaredTextToUtf8(text);
    return CharsetToUtf8(text, charset);
}

void CMimeText::SetBody(std::string_view text)
{
    joinedText_.reset();
    // ASCII text keeps a label such as iso-8859-1, but under utf-16 the same bytes would be read
    // wrongly, so that label is replaced.
    if (Has8BitBytes(text) || !IsAsciiCompatibleCharset(GetCharset()))
        SetCharset(GetDefaultCharset());
    if (!NeedsQuotedPrintable(text)) {
        SetHeaderValue("Content-Transfer-Encoding", "7bit");
        CMimeEntity::SetBody(text);
        return;
    }
    SetHeaderValue("Content-Transfer-Encoding", "quoted-printable");
    CMimeEntity::SetBody(QpEncode(text));
}

void CMimeText::AppendBody(std::string_view text)
{
    SetBody(GetBody() + std::string(text));
}

void CMimeText::PrependBody(std::string_view text)
{
    SetBody(std::string(text) + GetBody());
}

void CMimeText::SetCharset(std::string_view charset)
{
    // Edits a copy, so an exception midway leaves header_ unchanged.
    CMimeHeader header = header_;
    if (header.GetValue("Content-Type").empty())
        header.SetValue("Content-Type", "text/plain");
    header.SetParameter("Content-Type", "charset", "\"" + std::string(charset) + "\"");
    header_ = std::move(header);
}

bool CMimeText::HasCharset(std::string_view text) const
{
    std::string charset;
    header_.GetParameter("Content-Type", "charset", &charset);
    return !charset.empty() && FindNoCase(charset, text, 0) >= 0;
}

std::string CMimeText::GetCharset() const
{
    std::string charset;
    header_.GetParameter("Content-Type", "charset", &charset);
    return std::string(TrimWhiteSpace(charset));
}

bool CMimeText::TransformBody(const BodyTransformer& transformer)
{
    std::string text = GetBody();
    // A throw here leaves the stored body as it was; otherwise the text is encoded again even if
    // it did not change.
    transformer(text, GetMediaSubtype() == "html");
    SetBody(text);
    return true;
}

void CMimeText::FinishJoins()
{
    if (!joinedText_)
        return;
    // Moved out first because SetBody resets joinedText_, which would leave a view of it dangling.
    std::string text = std::move(*joinedText_);
    joinedText_.reset();
    SetBody(text);
}

bool NeedsQuotedPrintable(std::string_view text)
{
    std::size_t lineLength = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            lineLength = 0;
            continue;
        }
        // A line of 71 ASCII characters passes; the 72nd returns true.
        if (static_cast<unsigned char>(c) > 0x7F || ++lineLength >= 72)
            return true;
    }
    return false;
}
