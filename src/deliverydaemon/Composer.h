// CMimeMessageComposer: the model behind every message editor (follow-ups, replies, broadcasts,
// test messages). It owns one message and offers an editor what it needs in its own terms: header
// fields, a plain or HTML body, the recipients, a check of the headers before sending with the
// user's confirmation, and loading and saving.
//
// The recipients are kept in the message's "To" header in a text form of their own, so that a
// message saved as a template or a file carries them: typed addresses as they are, "$PML=" and a
// name for recipients fixed by the context (the member of a follow-up, the sender of a reply), or
// "$RML=" and an encoded broadcast target (ComposerRecipients.h).
//
// An HTML editor works on a page whose pictures and style sheets are files on disk, while the
// message carries them as related parts that the HTML names by "cid:" address. SetHtmlBody turns
// local references into related parts; GetHtmlPage turns "cid:" references back into files of a
// folder. Only pictures (by their content) and ".css" style sheets of text are ever taken into a
// message, and only from the page's own folder or among the files the person picked: every other
// local reference is left as it stands and reported, so that no file of the user's disk leaves in
// a message unasked.
#pragma once

#include "mime/Message.h"
#include "utility/html/HtmlNodes.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HtmlPage;
class LocalReferencePolicy;
class QWidget;

class CMimeMessageComposer {
public:
    // The three recipient kinds (ComposerRecipients.h) and the check result (ComposerCheck.h).
    class Recipient;
    class RecipientEmailAddressList;
    class RecipientPredefined;
    class RecipientMailingLists;
    struct CheckItem;
    class CheckResult;
    // A local reference of an HTML body that was not taken into the message, and why (a whole
    // sentence for the user).
    struct RefusedReference {
        std::string reference;
        std::string reason;
    };
    using RefusedReferences = std::vector<RefusedReference>;

    // An empty plain-text message for a broadcast: "To" is a mailing-list choice without lists.
    CMimeMessageComposer();
    // A copy of the message; its "To" stays. Reset gives the empty mailing-list choice.
    explicit CMimeMessageComposer(const CMessage& message);
    // A copy of the message whose "To" becomes the recipient's, also after Reset.
    CMimeMessageComposer(const CMessage& message, const Recipient& recipient);
    ~CMimeMessageComposer();

    const CMessage& GetMessage() const { return message_; }
    // For the editor's dialogs that change parts and header fields in place.
    CMessage& GetMessage() { return message_; }

    // A new message with an empty "From" and the recipients of construction; with `html` its body
    // is an HTML page holding one blank <div>, else empty plain text.
    void Reset(bool html);

    std::string GetFrom() const;
    void SetFrom(std::string_view value);
    std::string GetCC() const;
    void SetCC(std::string_view value);
    std::string GetBCC() const;
    void SetBCC(std::string_view value);
    std::string GetReplyTo() const;
    void SetReplyTo(std::string_view value);
    std::string GetSubject() const;
    void SetSubject(std::string_view value);
    // "X-Priority" read as 1 (high), 5 (low) or 3 (every other value, also none).
    int GetPriority() const;
    void SetPriority(int priority);

    // The HTML body when there is one, else the plain body, else "".
    std::string GetBody() const;
    // The plain body when not blank, else the HTML body as text.
    std::string GetPlainText() const;
    bool IsHtml() const;
    void SetPlainBody(std::string_view text);
    // Reduces the body to one plain-text part; false for structures that cannot be reduced.
    bool ConvertToPlainText();
    // Makes the plain body an HTML page showing the same text; an HTML message stays as it is.
    void ConvertToHtml();
    // Nothing but white space between <body> and </body>, or the blank <div> of a new message.
    bool IsBodyEmpty() const;

    // The recipients of the current "To".
    std::unique_ptr<Recipient> ParseRecipient() const;
    // The recipient kind a "To" value stands for. Throws CZqkException for a "$RML=" value that
    // holds no readable target.
    static std::unique_ptr<Recipient> ParseRecipientText(std::string_view text);
    void SetRecipient(const Recipient& recipient);

    // Warnings and errors of "From", "CC" and the recipients, in that order.
    CheckResult CheckHeaders() const;
    // Shows each warning with "Ignore" and "Cancel", then the first error; true when sending may
    // go on (no error and nothing cancelled).
    static bool ConfirmCheckResult(const CheckResult& result, QWidget* parent);

    // Reads the message file; the recipients stay those of the editor. CZqkException "Error
    // loading the message" when it cannot be read.
    void LoadMessage(const std::filesystem::path& path);
    // CZqkException "Error saving the message" when it cannot be written.
    void SaveMessage(const std::filesystem::path& path) const;
    // The whole text file becomes the plain body.
    void ImportText(const std::filesystem::path& path);
    // Writes the plain text of the message to the file.
    void SaveAsText(const std::filesystem::path& path) const;

    // Makes the text the HTML body, each local picture and style sheet a related part that the
    // body names by "cid:"; relative paths are read from the base folder (the process's current
    // folder when it is empty). Only files of the base folder and below, or among the picked
    // files, are taken, and only when they are what the reference says (LocalReferencePolicy);
    // the others stay as written and are returned. Web addresses, "cid:" and other URLs stay as
    // they are. Throws CZqkException when the HTML cannot be read or an allowed file cannot be;
    // the message is then unchanged.
    RefusedReferences SetHtmlBody(std::string_view html, const std::filesystem::path& baseFolder,
                                  const std::vector<std::filesystem::path>& pickedFiles = {});
    // The whole file as the HTML body, its references read from the file's folder and refused
    // when they lead outside it.
    RefusedReferences ImportHtml(const std::filesystem::path& path);
    // A page of the body whose "cid:" references are "file:" URLs of the parts, written into the
    // folder (created when needed). The body itself stays as it is.
    std::string GetHtmlPage(const std::filesystem::path& folder);
    // Writes GetHtmlPage to the path, the pictures into "<name>_files" beside it.
    void SaveAsHtml(const std::filesystem::path& path);

    // The body holds nothing but one blank <div>: the shape of a new, empty HTML message.
    static bool IsBodyTrivial(std::string_view html);
    // The MIME type of a picture file by its extension; CZqkException naming the path for a type
    // that is no picture this program takes into messages.
    static std::string GetImageMimeType(const std::filesystem::path& path);

    // The picture references of a page: every "background" attribute, then the "src" of every
    // <img>, each in document order.
    static std::vector<HtmlAttribute> CollectImageAttributes(const HtmlPage& page);
    // A reference's value as a local path: "about:blank" and "about:" prefixes removed, a local
    // "file:" URL made a path; with `trim`, white space removed at both ends.
    static std::string ToLocalPath(std::string_view value, bool trim);
    // "about:blank" removed from the start, then "about:" (case counts).
    static std::string StripAboutPrefix(std::string_view value);
    static bool IsContentIdUrl(std::string_view value);
    // A scheme of two or more characters before a colon ("cid:", "http:", "data:").
    static bool IsUrl(std::string_view value);
    // "file://" and the absolute path, each byte outside letters, digits, "-._~/" as %XX.
    static std::string PathToFileUrl(const std::filesystem::path& path);

private:
    RefusedReferences EmbedReferences(std::string_view html,
                                      const std::filesystem::path& baseFolder,
                                      const LocalReferencePolicy& policy,
                                      std::string_view folderName);
    void ExportImages(const std::filesystem::path& folder, HtmlPage& page);
    void ExportStyleSheets(const std::filesystem::path& folder, HtmlPage& page);
    std::filesystem::path ExportPart(std::string_view contentIdUrl,
                                     const std::filesystem::path& folder);

    CMessage message_;
    std::string resetRecipients_;
};
