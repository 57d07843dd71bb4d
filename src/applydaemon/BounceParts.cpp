#include "applydaemon/BounceParts.h"

#include "mime/MimeEntityFactory.h"
#include "mime/MimeMultipart.h"
#include "mime/MimeText.h"

#include "utility/html/HtmlText.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

namespace ApplyDaemon {

namespace {

// Words of the lines with which mail servers announce the returned copy, in lower case.
constexpr std::array kReturnedCopyWords = {
    "copy of the message",    "copy of your message",   "original message",
    "unsent message",         "message header follows", "returned message",
    "headers of the message", "message follows",        "message headers follow",
    "message text follows",
    // The same in the languages mail servers most often localise their notices into.
    "mensaje original", "mensagem original", "urspr\xc3\xbcngliche nachricht", "original-nachricht",
    "message d'origine", "messaggio originale", "oorspronkelijk bericht", "ursprungligt meddelande",
    "opprinnelig melding",
};

// Lines some servers announce the copy with without any dashes.
constexpr std::array kPlainCopyLines = {"original message follows", "original message:",
                                       "message follows",
                                        "below this line is a copy of the message"};

bool AnnouncesReturnedCopy(std::string_view line)
{
    std::string_view trimmed = TrimWhiteSpace(line);
    // Some servers frame the line: "|------ Message text follows: ------|".
    if (trimmed.starts_with("|-"))
        trimmed.remove_prefix(1);
    if (trimmed.size() < 3)
        return false;
    std::string lower = ToLowerAscii(trimmed);
    if (trimmed.substr(0, 2) != "--") {
        // Only a short line of its own: in a sentence the words may mean something else.
        return trimmed.size() <= 60 && std::any_of(kPlainCopyLines.begin(), kPlainCopyLines.end(),
                                                   [&](std::string_view words) {
                                                       return lower.starts_with(words);
                                                   });
    }
    for (std::string_view words : kReturnedCopyWords) {
        if (lower.find(words) != std::string::npos)
            return true;
    }
    return false;
}

bool StartsReturnedHeader(std::string_view line)
{
    return StartsWithNoCase(line, "Return-Path:") || StartsWithNoCase(line, "Received:");
}

std::string DecodedBody(const CMimeEntity& part)
{
    ByteVector bytes;
    part.GetDecodedBody(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The body of a part that holds a message: as stored, unless a transfer encoding (which such a
// part should not have, but some servers give it) must be undone first.
std::string_view MessageBody(const CMimeEntity& part, std::string& decoded)
{
    std::string encoding =
        ToLowerAscii(TrimWhiteSpace(part.GetHeaderValue("Content-Transfer-Encoding")));
    if (encoding != "base64" && encoding != "quoted-printable")
        return part.GetStoredBody();
    decoded = DecodedBody(part);
    return decoded;
}

// The header block at the start of a text, blank lines before it skipped.
CMimeHeader HeaderOfText(std::string_view text)
{
    std::size_t start = text.find_first_not_of("\r\n");
    CMimeHeader header;
    if (start == std::string_view::npos)
        return header;
    text.remove_prefix(start);
    header.Parse(text.substr(0, text.find("\n\n")));
    return header;
}

class PartWalker {
public:
    explicit PartWalker(BounceParts& parts) : parts_(parts) {}

    void Visit(const CMimeEntity& part, bool isRoot)
    {
        std::string type = part.GetMediaType();
        std::string subtype = part.GetMediaSubtype();
        if (auto multipart = dynamic_cast<const CMimeMultipart*>(&part)) {
            // Alternatives say the same: the plain text is read, its HTML twin only when there is
            // no plain text.
            bool skipHtml = subtype == "alternative" && HasPlainText(*multipart);
            for (std::size_t index = 0; index < multipart->GetPartCount(); ++index) {
                const CMimeEntity& child = *multipart->GetPart(index);
                if (!(skipHtml && IsText(child, "html")))
                    Visit(child, false);
            }
        } else if (type == "message" &&
                   (subtype == "delivery-status" || subtype == "global-delivery-status")) {
            parts_.deliveryStatus.push_back(DecodedBody(part));
        } else if (type == "message" && subtype == "disposition-notification") {
            parts_.hasDispositionNotification = true;
        } else if (type == "message" && subtype == "feedback-report") {
            parts_.hasFeedbackReport = true;
        } else if ((type == "message" && (subtype == "rfc822" || subtype == "global")) ||
                   (type == "text" && subtype == "rfc822-headers") ||
                   (type == "message" && subtype == "global-headers")) {
            std::string decoded;
            std::string_view body = MessageBody(part, decoded);
            CMimeHeader header = HeaderOfText(body);
            if (IsDeliveryReport(header) && embeddedReport_.empty())
                embeddedReport_ = std::string(body);
            TakeReturnedHeader(std::move(header));
        } else if (type == "text" || type == "multipart" || isRoot) {
            // Text parts, and multiparts the model kept unparsed, are read as text.
            AddNotification(part, subtype == "html");
        }
    }

    // A gateway that passes a report on may wrap it whole in a note of its own that names no
    // recipient: without a delivery status part of the wrapper's own, the wrapped report is read
    // as if it had come alone, its returned message in place of the wrapped one.
    void ReadEmbeddedReport()
    {
        if (!parts_.deliveryStatus.empty() || embeddedReport_.empty())
            return;
        std::shared_ptr<CMimeEntity> report;
        try {
            report = CreateMimeEntity(embeddedReport_);
        } catch (const std::exception&) {
            return;
        }
        if (!report)
            return;
        parts_.returnedHeader = CMimeHeader();
        parts_.wrappedReportAt = parts_.notification.size();
        Visit(*report, false);
    }

private:
    static bool IsText(const CMimeEntity& part, std::string_view subtype)
    {
        return part.GetMediaType() == "text" && part.GetMediaSubtype() == subtype;
    }

    static bool HasPlainText(const CMimeMultipart& multipart)
    {
        for (std::size_t index = 0; index < multipart.GetPartCount(); ++index) {
            if (IsText(*multipart.GetPart(index), "plain"))
                return true;
        }
        return false;
    }

    static bool IsDeliveryReport(const CMimeHeader& header)
    {
        std::string type = ToLowerAscii(header.GetValue("Content-Type"));
        return type.starts_with("multipart/report") &&
               type.find("delivery-status") != std::string::npos;
    }

    void TakeReturnedHeader(CMimeHeader header)
    {
        if (parts_.returnedHeader.size() == 0)
            parts_.returnedHeader = std::move(header);
    }

    void AddNotification(const CMimeEntity& part, bool isHtml)
    {
        std::string text;
        if (auto textPart = dynamic_cast<const CMimeText*>(&part))
            text = textPart->GetBody();
        else
            text = DecodedBody(part);
        if (isHtml)
            HtmlToText(text, &text);
        std::size_t returned = FindReturnedMessageStart(text);
        if (returned < text.size()) {
            std::string_view rest = std::string_view(text).substr(returned);
            std::size_t lineEnd = rest.find('\n');
            if (!StartsReturnedHeader(rest) && lineEnd != std::string_view::npos)
                rest.remove_prefix(lineEnd + 1);
            TakeReturnedHeader(HeaderOfText(rest));
            text.resize(returned);
        }
        if (!parts_.notification.empty())
            parts_.notification += '\n';
        parts_.notification += text;
    }

    BounceParts& parts_;
    std::string embeddedReport_;
};

// Some stores keep a message behind an empty line or a line of blanks: a header starts after them.
std::string_view WithoutLeadingBlankLines(std::string_view text)
{
    for (;;) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos || !TrimWhiteSpace(text.substr(0, end)).empty())
            return text;
        text.remove_prefix(end + 1);
    }
}

} // namespace

std::size_t FindReturnedMessageStart(std::string_view text)
{
    bool afterEmptyLine = false;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        if (AnnouncesReturnedCopy(line) || (afterEmptyLine && StartsReturnedHeader(line)))
            return position;
        afterEmptyLine = TrimWhiteSpace(line).empty();
        position = end + 1;
    }
    return text.size();
}

BounceParts SplitBounceMessage(std::string_view messageText)
{
    BounceParts parts;
    messageText = WithoutLeadingBlankLines(messageText);
    std::shared_ptr<CMimeEntity> root;
    try {
        root = CreateMimeEntity(messageText);
    } catch (const std::exception&) {
        root.reset(); // read below as a header and plain text
    }
    if (!root) {
        std::size_t bodyStart = messageText.find("\n\n");
        parts.header.Parse(messageText);
        std::string_view body = bodyStart == std::string_view::npos ? std::string_view()
                                                                    : messageText.substr(bodyStart);
        std::size_t returned = FindReturnedMessageStart(body);
        parts.notification = std::string(body.substr(0, returned));
        return parts;
    }
    parts.header = root->GetHeader();
    PartWalker walker(parts);
    walker.Visit(*root, true);
    walker.ReadEmbeddedReport();
    return parts;
}

} // namespace ApplyDaemon
