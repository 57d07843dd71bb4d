/*
 * Edits a single mail message for the editor: its headers, its plain or HTML body and its
 * recipients, which are kept as text in the To header. All of this lives in message_, and the
 * getters read it afresh on each call, so there is no second copy to keep in step. Reset swaps in
 * a new message and puts back the recipients fixed at construction. Loading a file replaces the
 * message but not its recipients, and saving writes the whole message text.
 */
#include "deliverydaemon/Composer.h"

#include "deliverydaemon/ComposerCheck.h"
#include "deliverydaemon/ComposerRecipients.h"
#include "utility/files/ReplaceFile.h"
#include "utility/files/TextFile.h"
#include "utility/html/HtmlText.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TextScanning.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPageFormat = "<HTML>\n<BODY>\n<DIV>%s</DIV>\n</BODY>\n</HTML>";
constexpr std::string_view kPriorityHeader = "X-Priority";

std::string PageAround(const std::string& content)
{
    std::string page(kPageFormat);
    // The two characters of the marker are replaced as plain text, not by printf, so percent signs
    // in the content stay as they are.
    page.replace(page.find("%s"), 2, content);
    return page;
}

// The number of the leading digits after any leading white space; 0 when there are none.
int LeadingNumber(std::string_view text)
{
    std::ptrdiff_t start = 0;
    std::ptrdiff_t end = 0;
    int value = 0;
    SkipBlanks(text, 0, &start);
    return ReadInteger(text, start, &end, &value) ? value : 0;
}

} // namespace

// resetRecipients_ has to be set before Reset runs, because Reset writes it into the To header.
CMimeMessageComposer::CMimeMessageComposer()
    : resetRecipients_(RecipientMailingLists().GetHeaderValue())
{
    Reset(false);
}

// The message keeps its own recipients for now; the empty mailing list value comes into play only
// at a Reset.
CMimeMessageComposer::CMimeMessageComposer(const CMessage& message)
    : message_(message), resetRecipients_(RecipientMailingLists().GetHeaderValue())
{
}

// The given recipient replaces the one in the message, and a later Reset puts back the same one.
CMimeMessageComposer::CMimeMessageComposer(const CMessage& message, const Recipient& recipient)
    : message_(message), resetRecipients_(recipient.GetHeaderValue())
{
    SetRecipient(recipient);
}

CMimeMessageComposer::~CMimeMessageComposer() = default;

void CMimeMessageComposer::Reset(bool html)
{
    // Built aside and assigned at the end, so an exception on the way leaves the current message
    // as it was.
    CMessage message;
    // An empty From header, then the blank line that ends the headers.
    message.Parse("From:\n\n");
    if (html)
        message.SetBody(PageAround(" "), true);
    else
        message.SetBody("", false);
    message.SetTo(resetRecipients_);
    message_ = message;
}

std::string CMimeMessageComposer::GetFrom() const
{
    return message_.GetHeader("From");
}
void CMimeMessageComposer::SetFrom(std::string_view value)
{
    message_.SetHeader("From", value);
}
std::string CMimeMessageComposer::GetCC() const
{
    return message_.GetHeader("CC");
}
void CMimeMessageComposer::SetCC(std::string_view value)
{
    message_.SetHeader("CC", value);
}
std::string CMimeMessageComposer::GetBCC() const
{
    return message_.GetHeader("BCC");
}
void CMimeMessageComposer::SetBCC(std::string_view value)
{
    message_.SetHeader("BCC", value);
}
std::string CMimeMessageComposer::GetReplyTo() const
{
    return message_.GetHeader("Reply-To");
}
void CMimeMessageComposer::SetReplyTo(std::string_view value)
{
    message_.SetHeader("Reply-To", value);
}
std::string CMimeMessageComposer::GetSubject() const
{
    return message_.GetHeader("Subject");
}
void CMimeMessageComposer::SetSubject(std::string_view value)
{
    message_.SetHeader("Subject", value);
}

int CMimeMessageComposer::GetPriority() const
{
    int priority = LeadingNumber(message_.GetHeader(kPriorityHeader));
    // Only the highest and lowest values are told apart: "1 (Highest)" reads as 1, while 2, 4 or a
    // text without leading digits reads as 3.
    return priority == 1 || priority == 5 ? priority : 3;
}

void CMimeMessageComposer::SetPriority(int priority)
{
    message_.SetHeader(kPriorityHeader, std::to_string(priority));
}

std::string CMimeMessageComposer::GetBody() const
{
    return message_.GetBody();
}

std::string CMimeMessageComposer::GetPlainText() const
{
    return message_.GetPlainText();
}

bool CMimeMessageComposer::IsHtml() const
{
    return message_.HasHtml();
}

void CMimeMessageComposer::SetPlainBody(std::string_view text)
{
    message_.SetBody(text, false);
}

bool CMimeMessageComposer::ConvertToPlainText()
{
    return message_.ReduceToPlainText();
}

void CMimeMessageComposer::ConvertToHtml()
{
    // A body that is HTML already must not be converted again, or its tags would be treated as
    // text.
    if (message_.HasHtml())
        return;
    std::string fragment;
    // When the conversion reports failure, the message stays plain text.
    if (TextToHtml(message_.GetBody(), &fragment, true))
        SetHtmlBody(PageAround(fragment), {});
}

bool CMimeMessageComposer::IsBodyEmpty() const
{
    const std::string text = GetBody();
    if (IsBodyTrivial(text))
        return true;
    std::ptrdiff_t bodyStart = 0;
    std::ptrdiff_t bodyEnd = 0;
    // Without a body tag there is no markup to look past, so only a text with no characters is
    // empty.
    if (!FindHtmlTag(text, "body", &bodyStart, &bodyEnd))
        return text.empty();
    std::ptrdiff_t closeStart = 0;
    std::ptrdiff_t closeEnd = 0;
    // With the body left open, it is empty only if the tag is the last thing in the text.
    if (!FindHtmlTag(text, "/body", &closeStart, &closeEnd))
        return bodyEnd >= static_cast<std::ptrdiff_t>(text.size());
    // Tab, line feed and blank are nothing; a carriage return counts as content.
    std::ptrdiff_t next = bodyEnd;
    SkipBlanks(text, bodyEnd, &next);
    // For "<body>", a blank, a line feed and "</body>", bodyEnd is 6 and skipping the two blanks
    // gives 8, where the closing tag starts: empty. Any other character or tag in between stops
    // the skip earlier, and the body counts as filled.
    return next == closeStart;
}

std::unique_ptr<CMimeMessageComposer::Recipient> CMimeMessageComposer::ParseRecipient() const
{
    return ParseRecipientText(message_.GetTo());
}

void CMimeMessageComposer::SetRecipient(const Recipient& recipient)
{
    message_.SetTo(recipient.GetHeaderValue());
}

void CMimeMessageComposer::LoadMessage(const fs::path& path)
{
    // Parsed before the load, which overwrites the To header they come from.
    std::unique_ptr<Recipient> recipients = ParseRecipient();
    if (!message_.LoadFromFile(path))
        ThrowZqkException("Error loading the message", 0);
    // The recipients belong to the editor, not to the file.
    SetRecipient(*recipients);
}

void CMimeMessageComposer::SaveMessage(const fs::path& path) const
{
    // The new text goes to a file of its own that replaces the old one only once it is complete:
    // a kill -9 at any step leaves the old message file or the new one, never a part.
    std::string text = message_.GetText();
    // An empty text counts as a failure before the file is touched, so it cannot replace a good
    // message file.
    if (text.empty() || ReplaceFileContents(path, text, 0644) != 0)
        ThrowZqkException("Error saving the message", 0);
}

void CMimeMessageComposer::ImportText(const fs::path& path)
{
    // The file is read before the body is set, so an exception while reading leaves the message
    // unchanged.
    SetPlainBody(LoadStringFromFile(path));
}

void CMimeMessageComposer::SaveAsText(const fs::path& path) const
{
    // Only the file gets the plain form; an HTML message stays HTML in the editor.
    SaveStringToFile(GetPlainText(), path);
}
